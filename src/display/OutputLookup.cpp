// Output lookup: walks DXGI's adapters and outputs for the one named like the chosen monitor.
#include "display/OutputLookup.h"

#include <dxgi.h>

#include "common/LogLine.h"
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
bool TakeMatch(IDXGIOutput* found, IDXGIAdapter1* foundAdapter, IDXGIOutput1** output,
               IDXGIAdapter1** adapter) {
    if (FAILED(found->QueryInterface(__uuidof(IDXGIOutput1), reinterpret_cast<void**>(output)))) {
        *output = nullptr;
        LogLine(MSG_NO_OUTPUT1);
        return false;
    }
    // Without the adapter, the device goes on the default hardware adapter.
    if (FAILED(foundAdapter->QueryInterface(__uuidof(IDXGIAdapter1),
                                            reinterpret_cast<void**>(adapter)))) {
        *adapter = nullptr;
    }
    return true;
}

// A factory that describes the display as it is now: the one held while it is current.
bool EnsureCurrentFactory(IDXGIFactory1*& factory, const DxgiFactoryCreator& createFactory) {
    if (factory != nullptr && factory->IsCurrent()) {
        return true;
    }
    ComTemp<IDXGIFactory1> fresh;
    if (FAILED(createFactory(__uuidof(IDXGIFactory1), fresh.putVoid())) || !fresh) {
        LogLine(MSG_FACTORY_FAILED);
        return false;
    }
    SafeRelease(factory);
    factory = fresh.detach();
    return true;
}

} // namespace

bool FindMonitorOutput(IDXGIFactory1*& factory, const DxgiFactoryCreator& createFactory,
                       const wchar_t* deviceName, IDXGIOutput1** output, IDXGIAdapter1** adapter) {
    *output = nullptr;
    *adapter = nullptr;
    if (!EnsureCurrentFactory(factory, createFactory)) {
        return false;
    }
    for (UINT a = 0;; ++a) {
        ComTemp<IDXGIAdapter1> candidate;
        // DXGI_ERROR_NOT_FOUND ends the list; any other failure leaves nothing to look at.
        if (FAILED(factory->EnumAdapters1(a, candidate.put())) || !candidate) {
            break;
        }
        for (UINT o = 0;; ++o) {
            ComTemp<IDXGIOutput> found;
            if (FAILED(candidate->EnumOutputs(o, found.put())) || !found) {
                break;
            }
            DXGI_OUTPUT_DESC desc = {};
            if (FAILED(found->GetDesc(&desc)) || !NameMatches(desc, deviceName)) {
                continue;
            }
            if (TakeMatch(found.get(), candidate.get(), output, adapter)) {
                return true;
            }
            // IsCurrent can stay TRUE across a change: after a failure the next lookup
            // enumerates afresh rather than trusting this factory.
            SafeRelease(factory);
            return false;
        }
    }
    SafeRelease(factory);
    LogLine(MSG_NO_MATCHING_OUTPUT, deviceName);
    return false;
}
