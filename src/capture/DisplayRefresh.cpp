// Following the display: the output found again, on its adapter's device, then re-detected.
#include "capture/DisplayRefresh.h"

#include <iterator>

#include "capture/AdapterDevice.h"
#include "capture/CaptureSet.h"
#include "capture/FrameResources.h"
#include "common/ComRelease.h"
#include "display/ColorSpace.h"
#include "display/OutputLookup.h"

namespace {

// Keeps what was read and tells the listener when its line differs from what it replaces.
void Keep(CaptureContext& ctx, const DisplayDescription& read) {
    const bool changed = !read.SameLine(ctx.display);
    ctx.display = read;
    if (changed) {
        ShowDescription(ctx);
    }
}

} // namespace

void ShowDescription(const CaptureContext& ctx) {
    if (ctx.described) {
        ctx.described(ctx);
    } else {
        PrintColorSpace(ctx.display);
    }
}

void DescribeCapture(CaptureContext& ctx, const wchar_t* deviceName) {
    // Kept for detecting again during the run; the name fits, as it came from a GDI buffer.
    lstrcpynW(ctx.deviceName, deviceName, static_cast<int>(std::size(ctx.deviceName)));
    ctx.display = ReadDisplayDescription(ctx.output, ctx.deviceName,
                                         DisplayConfigOf(PlatformOf(ctx)));
}

void RedetectDisplay(CaptureContext& ctx) {
    Keep(ctx, RereadDisplayDescription(ctx.output, ctx.deviceName,
                                       DisplayConfigOf(PlatformOf(ctx)), ctx.display));
}

void RefreshSdrWhite(CaptureContext& ctx) {
    Keep(ctx, ReadSdrWhiteAgain(ctx.deviceName, DisplayConfigOf(PlatformOf(ctx)), ctx.display));
}

bool RefreshDisplay(CaptureContext& ctx) {
    ComTemp<IDXGIOutput1> output;
    ComTemp<IDXGIAdapter1> adapter;
    if (!FindMonitorOutput(ctx.factory, FactoryCreatorOf(PlatformOf(ctx)), ctx.deviceName,
                           output.put(), adapter.put())) {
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
    RedetectDisplay(ctx);
    return true;
}
