// Output lookup: walks DXGI's adapters and outputs for the one named like the chosen monitor.
#include "display/OutputLookup.h"

#include <dxgi.h>

#include "app/LogLine.h"
#include "common/ComRelease.h"
#include "display/DeviceName.h"
#include "display/DisplayMessages.h"

namespace {

// DeviceName need not end in a terminator when it fills its 32 units.
bool NameMatches(const DXGI_OUTPUT_DESC& desc, const wchar_t* deviceName) {
    constexpr std::size_t kUnits = sizeof(desc.DeviceName) / sizeof(desc.DeviceName[0]);
    wchar_t name[kUnits + 1] = {};
    for (std::size_t i = 0; i < kUnits; ++i) {
        name[i] = desc.DeviceName[i];
    }
    return SameDeviceName(name, deviceName);
}

// The first match ends the search whatever happens here: a later output of the same name is
// not a better answer.
bool TakeMatch(CaptureContext& ctx, IDXGIOutput* output, IDXGIAdapter1* adapter,
               IDXGIAdapter1** adapterOut) {
    SafeRelease(ctx.output);
    if (FAILED(output->QueryInterface(__uuidof(IDXGIOutput1),
                                      reinterpret_cast<void**>(&ctx.output)))) {
        ctx.output = nullptr;
        LogLine(MSG_NO_OUTPUT1);
        return false;
    }
    // Without the adapter, start-up falls back to the default hardware adapter.
    SafeRelease(*adapterOut);
    if (FAILED(adapter->QueryInterface(__uuidof(IDXGIAdapter1),
                                       reinterpret_cast<void**>(adapterOut)))) {
        *adapterOut = nullptr;
    }
    return true;
}

} // namespace

bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName,
                          IDXGIAdapter1** adapterOut, const DxgiFactoryCreator& createFactory) {
    ComTemp<IDXGIFactory1> factory;
    if (FAILED(createFactory(__uuidof(IDXGIFactory1), factory.putVoid())) || !factory) {
        LogLine(MSG_FACTORY_FAILED);
        return false;
    }
    for (UINT a = 0;; ++a) {
        ComTemp<IDXGIAdapter1> adapter;
        // DXGI_ERROR_NOT_FOUND ends the list; any other failure leaves nothing to look at.
        if (FAILED(factory->EnumAdapters1(a, adapter.put())) || !adapter) {
            break;
        }
        for (UINT o = 0;; ++o) {
            ComTemp<IDXGIOutput> output;
            if (FAILED(adapter->EnumOutputs(o, output.put())) || !output) {
                break;
            }
            DXGI_OUTPUT_DESC desc = {};
            if (FAILED(output->GetDesc(&desc)) || !NameMatches(desc, deviceName)) {
                continue;
            }
            return TakeMatch(ctx, output.get(), adapter.get(), adapterOut);
        }
    }
    LogLine(MSG_NO_MATCHING_OUTPUT, deviceName);
    return false;
}

bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName, IDXGIAdapter1** adapter) {
    return FindOutputForMonitor(ctx, deviceName, adapter, [](REFIID riid, void** factory) {
        return CreateDXGIFactory1(riid, factory);
    });
}
