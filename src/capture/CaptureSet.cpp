// Keeping devices by adapter and captures by monitor.
#include "capture/CaptureSet.h"

#include <algorithm>
#include <utility>

#include "display/DeviceName.h"

CaptureSet::CaptureSet(CaptureSettings settings) : settings_(std::move(settings)) {}

CaptureSet::~CaptureSet() {
    // Captures hold duplications and textures of the devices: they go first.
    for (auto& capture : captures_) {
        ReleaseContext(*capture);
    }
    for (auto& gpu : devices_) {
        ReleaseGpuDevice(*gpu);
    }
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
        adapter->AddRef();
    }
    gpu->adapter = adapter;
    const DeviceOpening opened =
        OpenDeviceOnAdapter(*gpu, settings_.platform, settings_.keepHdrOriginal);
    if (result != nullptr) {
        *result = opened;
    }
    if (opened != DeviceOpening::Opened) {
        ReleaseGpuDevice(*gpu);
        return nullptr;
    }
    devices_.push_back(std::move(gpu));
    return devices_.back().get();
}

void CaptureSet::ReleaseIfUnused(const GpuDevice* gpu) {
    const bool used = std::any_of(captures_.begin(), captures_.end(),
                                  [gpu](const auto& capture) { return capture->gpu == gpu; });
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [gpu](const auto& kept) { return kept.get() == gpu; });
    if (!used && it != devices_.end()) {
        ReleaseGpuDevice(**it);
        devices_.erase(it);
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

CaptureContext& CaptureSet::Add() {
    captures_.push_back(std::make_unique<CaptureContext>());
    CaptureContext& capture = *captures_.back();
    capture.devices = this;
    capture.platform = settings_.platform;
    capture.keepHdrOriginal = settings_.keepHdrOriginal;
    capture.overrides = settings_.overrides;
    capture.shotFolder = settings_.shotFolder;
    return capture;
}

void CaptureSet::Remove(CaptureContext& capture) {
    const auto it = std::find_if(captures_.begin(), captures_.end(),
                                 [&capture](const auto& kept) { return kept.get() == &capture; });
    if (it != captures_.end()) {
        ReleaseContext(**it);
        captures_.erase(it);
    }
}
