// The real calls behind empty members of PlatformCalls.
#include "capture/PlatformCalls.h"

#include <windows.h>
#include <dxgi.h>

DxgiFactoryCreator FactoryCreatorOf(const PlatformCalls& platform) {
    if (platform.createFactory) {
        return platform.createFactory;
    }
    return [](REFIID riid, void** factory) { return CreateDXGIFactory1(riid, factory); };
}

// getDeviceInfo alone decides: once it is set, the whole displayConfig of platform is used and its
// other members are not filled in. The reference may point into platform, so platform must outlive
// its use.
const DisplayConfigApi& DisplayConfigOf(const PlatformCalls& platform) {
    static const DisplayConfigApi system = SystemDisplayConfig();
    return platform.displayConfig.getDeviceInfo ? platform.displayConfig : system;
}

void PauseFor(const PlatformCalls& platform, unsigned ms) {
    if (platform.pause) {
        platform.pause(ms);
    } else {
        Sleep(ms);
    }
}
