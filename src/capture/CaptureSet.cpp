// Keeping devices by adapter and captures by monitor.
#include "capture/CaptureSet.h"

#include <algorithm>
#include <utility>

#include "capture/FrameResources.h"
#include "common/ComRelease.h"
#include "display/DeviceName.h"
#include "display/MonitorIdentity.h"

// Keeps devices found by adapter and captures found by monitor, and opens a device the first time
// its adapter is asked for. Captures refer to devices by raw pointer, so a device may go only once
// no capture points to it: the destructor closes the captures first, ReleaseIfUnused looks for
// remaining users, and DropDevice clears their pointers. Both Close overloads run their hook
// before the release.
CaptureSet::CaptureSet(const PlatformCalls& platform, CaptureSetHooks hooks)
    : platform_(platform), hooks_(std::move(hooks)) {}

CaptureSet::~CaptureSet() {
    // Captures hold duplications and textures of the devices: they go first.
    for (auto& capture : captures_) {
        Close(*capture);
    }
    for (auto& gpu : devices_) {
        Close(*gpu);
    }
}

void CaptureSet::Close(GpuDevice& gpu) {
    if (hooks_.deviceClosing) {
        hooks_.deviceClosing(gpu);
    }
    ReleaseGpuDevice(gpu);
}

void CaptureSet::Close(CaptureContext& capture) {
    if (hooks_.captureClosing) {
        hooks_.captureClosing(capture);
    }
    ReleaseContext(capture);
}

GpuDevice* CaptureSet::DeviceFor(IDXGIAdapter1* adapter, DeviceOpening* result) {
    if (result != nullptr) {
        *result = DeviceOpening::Opened;
    }
    for (auto& gpu : devices_) {
        if (gpu->adapter == adapter || SameAdapter(gpu->adapter, adapter)) {
            return gpu.get();
        }
    }
    auto gpu = std::make_unique<GpuDevice>();
    if (adapter != nullptr) {
        // The record holds a reference of its own, as callers release theirs on return.
        adapter->AddRef();
    }
    gpu->adapter = adapter;
    DeviceOpening opened = DeviceOpening::NoDevice;
    if (OpenDeviceOnAdapter(*gpu, platform_)) {
        const bool made = platform_.deviceMade == nullptr || platform_.deviceMade(*gpu);
        // The platform's check comes first, and its refusal skips the hook; either one saying no
        // gives NoPipeline.
        opened = made && (!hooks_.deviceOpened || hooks_.deviceOpened(*gpu))
                     ? DeviceOpening::Opened
                     : DeviceOpening::NoPipeline;
    }
    if (result != nullptr) {
        *result = opened;
    }
    if (opened != DeviceOpening::Opened) {
        // What was made on it before the failure goes with it.
        if (opened == DeviceOpening::NoPipeline) {
            // The closing hook can thus run for a device that deviceOpened refused or never saw.
            Close(*gpu);
        } else {
            ReleaseGpuDevice(*gpu);
        }
        return nullptr;
    }
    // Only a fully opened device is kept, so a failed adapter is tried again at the next request.
    devices_.push_back(std::move(gpu));
    return devices_.back().get();
}

// The caller must point its capture elsewhere first, or that capture still counts as a user. With
// two captures on one device, the first to move leaves it open and the second closes it.
void CaptureSet::ReleaseIfUnused(const GpuDevice* gpu) {
    const bool used = std::any_of(captures_.begin(), captures_.end(),
                                  [gpu](const auto& capture) { return capture->gpu == gpu; });
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [gpu](const auto& kept) { return kept.get() == gpu; });
    if (!used && it != devices_.end()) {
        Close(**it);
        devices_.erase(it);
    }
}

namespace {

// What a capture made from its device, and the display objects found with the old factory.
void ReleaseDeviceObjects(CaptureContext& capture) {
    ReleaseFrameResources(capture);
    SafeRelease(capture.duplication);
    SafeRelease(capture.output);
    SafeRelease(capture.factory);
    // RefreshDisplay does not move a capture to its output's adapter while this is set.
    capture.onOtherAdapter = false;
}

} // namespace

void CaptureSet::DropDevice(const GpuDevice* gpu) {
    for (auto& capture : captures_) {
        if (capture->gpu == gpu) {
            if (hooks_.captureClosing) {
                hooks_.captureClosing(*capture);
            }
            ReleaseDeviceObjects(*capture);
            // Cleared before the device is destroyed below; RefreshDisplay opens a new one on
            // finding null.
            capture->gpu = nullptr;
        }
    }
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [gpu](const auto& kept) { return kept.get() == gpu; });
    if (it != devices_.end()) {
        Close(**it);
        devices_.erase(it);
    }
}

void DropDeviceOf(CaptureContext& ctx) {
    ReleaseDeviceObjects(ctx);
    if (ctx.devices != nullptr) {
        // The pointer is passed by value, so DropDevice can clear ctx.gpu and still find the
        // device.
        ctx.devices->DropDevice(ctx.gpu);
        ctx.gpu = nullptr;
    } else if (ctx.gpu != nullptr) {
        ReleaseGpuDevice(*ctx.gpu);
    }
}

CaptureContext* CaptureSet::Find(const wchar_t* deviceName) {
    for (auto& capture : captures_) {
        if (SameDeviceName(capture->deviceName, deviceName)) {
            return capture.get();
        }
    }
    return nullptr;
}

CaptureContext* CaptureSet::FindMonitor(const wchar_t* deviceName) {
    const MonitorIdentity wanted = ReadMonitorIdentity(deviceName, DisplayConfigOf(platform_));
    if (!wanted.found) {
        return Find(deviceName);
    }
    std::vector<MonitorIdentity> known;
    for (const auto& capture : captures_) {
        // Unidentified captures are added too, so that an index here is the same index in
        // captures_.
        known.push_back(capture->identity);
    }
    const int index = FindSameMonitor(wanted, known);
    if (index >= 0) {
        return captures_[static_cast<std::size_t>(index)].get();
    }
    for (auto& capture : captures_) {
        // An identified capture that merely last knew this name is passed over, as its monitor was
        // not the one matched above.
        if (!capture->identity.found && SameDeviceName(capture->deviceName, deviceName)) {
            return capture.get();
        }
    }
    return nullptr;
}

CaptureContext& CaptureSet::Add() {
    captures_.push_back(std::make_unique<CaptureContext>());
    CaptureContext& capture = *captures_.back();
    capture.devices = this;
    capture.platform = &platform_;
    capture.described = hooks_.described;
    return capture;
}

// The device stays in the set until ReleaseIfUnused, DropDevice or the destructor closes it; the
// reference is dead afterwards.
void CaptureSet::Remove(CaptureContext& capture) {
    const auto it = std::find_if(captures_.begin(), captures_.end(),
                                 [&capture](const auto& kept) { return kept.get() == &capture; });
    if (it != captures_.end()) {
        Close(**it);
        captures_.erase(it);
    }
}
