// Output lookup against Wine's real DXGI and against fake factories, adapters and outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ComRelease.h"
#include "display/OutputLookup.h"
#include "support/FakeDisplaySystem.h"
#include "support/FakeDxgiFactory.h"
#include "support/LogCapture.h"
#include "support/WineDetect.h"

namespace {

// What a lookup leaves to its caller: the factory it kept and the output it found.
struct Found {
    IDXGIFactory1* factory = nullptr;
    IDXGIOutput1* output = nullptr;
};

void ReleaseFound(Found& found) {
    SafeRelease(found.output);
    SafeRelease(found.factory);
}

bool FindOutputForMonitor(Found& found, const wchar_t* name, IDXGIAdapter1** adapter,
                          const DxgiFactoryCreator& create = [](REFIID riid, void** out) {
                              return CreateDXGIFactory1(riid, out);
                          }) {
    SafeRelease(found.output);
    return FindMonitorOutput(found.factory, create, name, &found.output, adapter);
}

} // namespace

TEST(FindOutputForMonitorWine, FindsDisplay1WithItsAdapter) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's single output \\\\.\\DISPLAY1";
    }
    Found ctx;
    ComTemp<IDXGIAdapter1> adapter;
    LogCapture cap;
    ASSERT_TRUE(FindOutputForMonitor(ctx, L"\\\\.\\DISPLAY1", adapter.put()));
    EXPECT_EQ(cap.Take(), "");
    ASSERT_NE(ctx.output, nullptr);
    ASSERT_NE(adapter.get(), nullptr);
    DXGI_OUTPUT_DESC desc = {};
    ASSERT_HRESULT_SUCCEEDED(ctx.output->GetDesc(&desc));
    EXPECT_STREQ(desc.DeviceName, L"\\\\.\\DISPLAY1");
    // The output found belongs to the adapter found.
    IDXGIOutput* first = nullptr;
    ASSERT_HRESULT_SUCCEEDED(adapter->EnumOutputs(0, &first));
    DXGI_OUTPUT_DESC firstDesc = {};
    first->GetDesc(&firstDesc);
    first->Release();
    EXPECT_STREQ(firstDesc.DeviceName, L"\\\\.\\DISPLAY1");
    ReleaseFound(ctx);
}

namespace {

struct OutputSpec {
    const wchar_t* name;
    bool descFails = false;
    int version = 6; // IDXGIOutput1 up to this one
};

struct LookupCase {
    const char* what;
    std::vector<std::vector<OutputSpec>> adapters;
    const wchar_t* search;
    bool found;
    int adapter = -1; // expected as the adapter found, owning ctx.output
    int output = -1;
    std::string log;
    bool withholdAdapter1 = false;
};

struct FakeTree {
    FakeFactory* factory = new FakeFactory;
    std::vector<FakeAdapter*> adapters;
    std::vector<std::vector<FakeOutput*>> outputs;

    explicit FakeTree(const LookupCase& c) {
        for (const auto& specs : c.adapters) {
            auto* adapter = new FakeAdapter;
            adapter->offerAdapter1 = !c.withholdAdapter1;
            outputs.emplace_back();
            for (const OutputSpec& spec : specs) {
                auto* output = new FakeOutput(spec.name);
                output->getDescResult = spec.descFails ? E_FAIL : S_OK;
                output->version = spec.version;
                adapter->AddOutput(output);
                outputs.back().push_back(output);
            }
            factory->AddAdapter(adapter);
            adapters.push_back(adapter);
        }
    }
};

const wchar_t* const kD1 = L"\\\\.\\DISPLAY1";
const wchar_t* const kD2 = L"\\\\.\\DISPLAY2";

} // namespace

TEST(FindOutputForMonitorFakes, SearchesAdaptersAndOutputsInOrder) {
    const std::string noMatch1 = "[x] 找不到显示器 \\\\.\\DISPLAY1 对应的 DXGI output\n";
    const LookupCase cases[] = {
        {"match on the second adapter", {{{kD1}}, {{kD2}}}, kD2, true, 1, 0, ""},
        {"adapter without outputs is passed over", {{}, {{kD1}}}, kD1, true, 1, 0, ""},
        {"letter case is ignored", {{{L"\\\\.\\display1"}}}, kD1, true, 0, 0, ""},
        {"unreadable description is passed over", {{{kD1, true}, {kD1}}}, kD1, true, 0, 1, ""},
        {"only candidate unreadable", {{{kD1, true}}}, kD1, false, -1, -1, noMatch1},
        {"no adapters", {}, kD1, false, -1, -1, noMatch1},
        {"no equal name",
         {{{kD2}, {L"\\\\.\\DISPLAY10"}}},
         L"\\\\.\\DISPLAY9",
         false,
         -1,
         -1,
         "[x] 找不到显示器 \\\\.\\DISPLAY9 对应的 DXGI output\n"},
        {"matching output without IDXGIOutput1 ends the search",
         {{{kD1, false, 0}}, {{kD1}}},
         kD1,
         false,
         -1,
         -1,
         "[x] IDXGIOutput1 不可用（系统过旧）\n"},
        {"adapter without IDXGIAdapter1 still succeeds", {{{kD1}}}, kD1, true, -1, 0, "", true},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLeakGuard guard;
        FakeTree tree(c);
        Found ctx;
        IDXGIAdapter1* adapter = nullptr;
        LogCapture cap;
        const bool found =
            FindOutputForMonitor(ctx, c.search, &adapter, [&tree](REFIID riid, void** out) {
                return tree.factory->QueryInterface(riid, out);
            });
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(cap.Take(), c.log);

        // Every temporary is given back at once: what remains is the tree's own references and
        // those the context and the caller now hold: on a match the factory, kept to tell later
        // whether it is current, the output and its adapter. A failed lookup lets the factory go.
        EXPECT_EQ(tree.factory->RefCount(), c.found ? 2u : 1u);
        EXPECT_EQ(ctx.factory, c.found ? static_cast<IDXGIFactory1*>(tree.factory) : nullptr);
        const int owner = c.found ? (c.adapter >= 0 ? c.adapter : 0) : -1;
        for (std::size_t a = 0; a < tree.adapters.size(); ++a) {
            const bool held = c.found && static_cast<int>(a) == c.adapter;
            EXPECT_EQ(tree.adapters[a]->RefCount(), held ? 2u : 1u) << "adapter " << a;
            for (std::size_t o = 0; o < tree.outputs[a].size(); ++o) {
                const bool match = static_cast<int>(a) == owner && static_cast<int>(o) == c.output;
                EXPECT_EQ(tree.outputs[a][o]->RefCount(), match ? 2u : 1u)
                    << "output " << a << "." << o;
            }
        }
        if (c.found) {
            EXPECT_EQ(ctx.output, static_cast<IDXGIOutput1*>(tree.outputs[owner][c.output]));
        } else {
            EXPECT_EQ(ctx.output, nullptr);
        }
        if (c.adapter >= 0) {
            EXPECT_EQ(adapter, static_cast<IDXGIAdapter1*>(tree.adapters[c.adapter]));
        } else {
            EXPECT_EQ(adapter, nullptr);
        }
        SafeRelease(adapter);
        ReleaseFound(ctx);
        tree.factory->Release();
    }
}

TEST(FindOutputForMonitorFakes, FactoryFailurePrintsItsLine) {
    Found ctx;
    IDXGIAdapter1* adapter = nullptr;
    LogCapture cap;
    EXPECT_FALSE(FindOutputForMonitor(ctx, kD1, &adapter, [](REFIID, void** out) {
        *out = nullptr;
        return E_FAIL;
    }));
    EXPECT_EQ(cap.Take(), "[x] CreateDXGIFactory1 失败\n");
    EXPECT_EQ(ctx.output, nullptr);
    EXPECT_EQ(adapter, nullptr);
}

TEST(FindMonitorOutput, KeepsACurrentFactoryAndReplacesAStaleOne) {
    FakeLeakGuard guard;
    FakeDisplaySystem display;
    const DxgiFactoryCreator create = [&display](REFIID riid, void** out) {
        return display.CreateFactory(riid, out);
    };
    IDXGIFactory1* factory = nullptr;
    ComTemp<IDXGIOutput1> first;
    ComTemp<IDXGIAdapter1> adapter;
    ASSERT_TRUE(FindMonitorOutput(factory, create, kD1, first.put(), adapter.put()));
    IDXGIFactory1* const made = factory;

    // Current: the same factory answers again, with the same output.
    ComTemp<IDXGIOutput1> again;
    ASSERT_TRUE(FindMonitorOutput(factory, create, kD1, again.put(), adapter.put()));
    EXPECT_EQ(display.factoriesMade, 1);
    EXPECT_EQ(factory, made);
    EXPECT_EQ(again.get(), first.get());

    // HDR switched on: the output already found still describes SDR, as DXGI's would; only the
    // new factory's output sees the change.
    display.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 600.0f);
    ComTemp<IDXGIOutput1> fresh;
    ASSERT_TRUE(FindMonitorOutput(factory, create, kD1, fresh.put(), adapter.put()));
    EXPECT_EQ(display.factoriesMade, 2);
    EXPECT_NE(fresh.get(), first.get());
    const auto colorSpaceOf = [](IDXGIOutput1* output) {
        ComTemp<IDXGIOutput6> output6;
        DXGI_OUTPUT_DESC1 desc = {};
        if (FAILED(output->QueryInterface(__uuidof(IDXGIOutput6), output6.putVoid())) ||
            FAILED(output6->GetDesc1(&desc))) {
            return DXGI_COLOR_SPACE_CUSTOM;
        }
        return desc.ColorSpace;
    };
    EXPECT_EQ(colorSpaceOf(first.get()), DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    EXPECT_EQ(colorSpaceOf(fresh.get()), DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
    EXPECT_TRUE(factory->IsCurrent());

    // Stale again, and no new factory can be made: one line, and the old one is kept.
    display.Unplug(0);
    LogCapture cap;
    ComTemp<IDXGIOutput1> none;
    const IDXGIFactory1* stale = factory;
    EXPECT_FALSE(FindMonitorOutput(
        factory,
        [](REFIID, void** out) {
            *out = nullptr;
            return E_FAIL;
        },
        kD1, none.put(), adapter.put()));
    EXPECT_EQ(cap.Take(), "[x] CreateDXGIFactory1 失败\n");
    EXPECT_EQ(factory, stale);
    EXPECT_FALSE(none);
    EXPECT_FALSE(adapter);
    // The monitor is gone: the new factory has no output of its name.
    LogCapture gone;
    EXPECT_FALSE(FindMonitorOutput(factory, create, kD1, none.put(), adapter.put()));
    EXPECT_EQ(gone.Take(), "[x] 找不到显示器 \\\\.\\DISPLAY1 对应的 DXGI output\n");
    // Not trusted after the failure: the next lookup makes a factory of its own.
    EXPECT_EQ(factory, nullptr);
    SafeRelease(factory);
}
