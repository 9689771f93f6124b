// Following the display: the output found again, on its adapter's device, then re-detected.
#include "capture/DisplayRefresh.h"

#include "capture/AdapterDevice.h"
#include "common/ComRelease.h"
#include "display/ColorSpace.h"
#include "display/OutputLookup.h"

bool RefreshDisplay(CaptureContext& ctx) {
    ComTemp<IDXGIOutput1> output;
    ComTemp<IDXGIAdapter1> adapter;
    if (!FindMonitorOutput(ctx.factory, FactoryCreatorOf(ctx), ctx.deviceName, output.put(),
                           adapter.put())) {
        return false;
    }
    // An adapter that cannot be told apart keeps the device it has.
    if (adapter && !SameAdapter(ctx.adapter, adapter.get())) {
        if (OpenDeviceOnAdapter(ctx, adapter.get()) != DeviceOpening::Opened) {
            return false;
        }
    } else if (adapter) {
        // The same adapter through the new factory: the old object would keep the old factory.
        SafeRelease(ctx.adapter);
        ctx.adapter = adapter.detach();
    }
    SafeRelease(ctx.output);
    ctx.output = output.detach();
    RedetectColorSpace(ctx);
    return true;
}
