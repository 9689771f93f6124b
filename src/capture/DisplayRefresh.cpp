// Following the display: the output found again, on its adapter's device, then re-detected.
#include "capture/DisplayRefresh.h"

#include "capture/AdapterDevice.h"
#include "capture/CaptureSet.h"
#include "capture/FrameResources.h"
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
    if (adapter && SameAdapter(ctx.gpu->adapter, adapter.get())) {
        // The same adapter through the new factory: the old object would keep the old factory.
        SafeRelease(ctx.gpu->adapter);
        ctx.gpu->adapter = adapter.detach();
    } else if (adapter && ctx.devices != nullptr) {
        GpuDevice* moved = ctx.devices->DeviceFor(adapter.get());
        if (moved == nullptr) {
            return false;
        }
        // The duplication and the frame group belong to the old device.
        SafeRelease(ctx.duplication);
        ReleaseFrameResources(ctx);
        const GpuDevice* left = ctx.gpu;
        ctx.gpu = moved;
        ctx.devices->ReleaseIfUnused(left);
    }
    SafeRelease(ctx.output);
    ctx.output = output.detach();
    RedetectColorSpace(ctx);
    return true;
}
