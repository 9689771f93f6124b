// Following the display: the output found again, on its adapter's device, then re-detected.
#include "capture/DisplayRefresh.h"

#include <iterator>

#include "capture/AdapterDevice.h"
#include "capture/CaptureMessages.h"
#include "capture/CaptureSet.h"
#include "capture/FrameResources.h"
#include "common/ComRelease.h"
#include "common/LogLine.h"
#include "display/ColorSpace.h"
#include "display/DeviceName.h"
#include "display/MonitorIdentity.h"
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

void LogName(const char* format, const wchar_t* name) {
    char narrow[64] = {};
    WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, static_cast<int>(sizeof(narrow)), nullptr,
                        nullptr);
    LogLine(format, narrow);
}

// A device for a capture that has none since its device was lost: the set's device of the
// adapter, or, outside a set, one opened again in the capture's own record.
bool OpenLostDevice(CaptureContext& ctx, IDXGIAdapter1* adapter) {
    if (ctx.devices != nullptr) {
        ctx.gpu = ctx.devices->DeviceFor(adapter);
        return ctx.gpu != nullptr;
    }
    if (ctx.gpu == nullptr) {
        return false;
    }
    GpuDevice& gpu = *ctx.gpu;
    ReleaseGpuDevice(gpu);
    if (adapter != nullptr) {
        adapter->AddRef();
    }
    gpu.adapter = adapter;
    const PlatformCalls& platform = PlatformOf(ctx);
    if (!OpenDeviceOnAdapter(gpu, platform) ||
        (platform.deviceMade != nullptr && !platform.deviceMade(gpu))) {
        ReleaseGpuDevice(gpu);
        return false;
    }
    return true;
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
    ctx.display =
        ReadDisplayDescription(ctx.output, ctx.deviceName, DisplayConfigOf(PlatformOf(ctx)));
    ctx.identity = ReadMonitorIdentity(ctx.deviceName, DisplayConfigOf(PlatformOf(ctx)));
}

void RedetectDisplay(CaptureContext& ctx) {
    Keep(ctx, RereadDisplayDescription(ctx.output, ctx.deviceName, DisplayConfigOf(PlatformOf(ctx)),
                                       ctx.display));
}

void RefreshSdrWhite(CaptureContext& ctx) {
    Keep(ctx, ReadSdrWhiteAgain(ctx.deviceName, DisplayConfigOf(PlatformOf(ctx)), ctx.display));
}

// Windows may have given the monitor another GDI name (a driver update, a moved cable), or given
// its name to another monitor: the identity read with the name decides which one is captured.
void FollowRenamedMonitor(CaptureContext& ctx) {
    const DisplayConfigApi& api = DisplayConfigOf(PlatformOf(ctx));
    wchar_t name[32] = {};
    if (!CurrentNameOf(ctx.identity, api, name)) {
        // The name is kept; said when another monitor may carry it now. A name no monitor has
        // any more fails the lookup with its own line.
        if (ctx.identity.found && ReadMonitorIdentity(ctx.deviceName, api).found) {
            LogName(MSG_MONITOR_NOT_FOUND_AGAIN, ctx.deviceName);
            SafeRelease(ctx.factory); // the names may have moved: looked up afresh
        }
        return;
    }
    if (SameDeviceName(name, ctx.deviceName)) {
        return;
    }
    lstrcpynW(ctx.deviceName, name, static_cast<int>(std::size(ctx.deviceName)));
    LogName(MSG_MONITOR_RENAMED, name);
    // A factory answers IsCurrent TRUE across a renumbering (it changes only when adapters come
    // or go) and lists the old names: the new name is looked up through a fresh one.
    SafeRelease(ctx.factory);
}

bool RefreshDisplay(CaptureContext& ctx) {
    FollowRenamedMonitor(ctx);
    ComTemp<IDXGIOutput1> output;
    ComTemp<IDXGIAdapter1> adapter;
    if (!FindMonitorOutput(ctx.factory, FactoryCreatorOf(PlatformOf(ctx)), ctx.deviceName,
                           output.put(), adapter.put())) {
        return false;
    }
    // A lost device is opened again; an adapter that cannot be told apart, or one whose device
    // refused the output before, keeps the device it has.
    if (ctx.gpu == nullptr || ctx.gpu->device == nullptr) {
        if (!OpenLostDevice(ctx, adapter.get())) {
            return false;
        }
    } else if (adapter && SameAdapter(ctx.gpu->adapter, adapter.get())) {
        // The same adapter through the new factory: the old object would keep the old factory.
        SafeRelease(ctx.gpu->adapter);
        ctx.gpu->adapter = adapter.detach();
    } else if (adapter && ctx.devices != nullptr && !ctx.onOtherAdapter) {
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
