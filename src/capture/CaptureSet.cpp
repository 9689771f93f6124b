// Keeping devices by adapter and captures by monitor.
#include "capture/CaptureSet.h"

#include <algorithm>
#include <utility>

#include "display/DeviceName.h"

namespace {

// The adapter's LUID; a null adapter (the default hardware adapter) and one that cannot
// describe itself have none.
bool AdapterIdOf(IDXGIAdapter1* adapter, LUID* id) {
    *id = LUID{};
    DXGI_ADAPTER_DESC1 desc = {};
    if (adapter == nullptr || FAILED(adapter->GetDesc1(&desc))) {
        return false;
    }
    *id = desc.AdapterLuid;
    return true;
}

bool SameId(const LUID& a, const LUID& b) {
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

} // namespace

CaptureSet::CaptureSet(GpuDeviceOpener open) : open_(std::move(open)) {}

CaptureSet::~CaptureSet() {
    // Captures hold textures and duplications of the devices: they go first.
    for (auto& capture : captures_) {
        ReleaseContext(*capture);
    }
    for (auto& gpu : devices_) {
        ReleaseGpuDevice(*gpu);
    }
}

GpuDevice* CaptureSet::DeviceFor(IDXGIAdapter1* adapter, DeviceOpening* result) {
    LUID id = {};
    const bool described = AdapterIdOf(adapter, &id);
    for (auto& gpu : devices_) {
        const bool same = gpu->adapter == adapter ||
                          (described && gpu->adapter != nullptr && SameId(gpu->adapterId, id));
        if (same) {
            if (result != nullptr) {
                *result = DeviceOpening::Opened;
            }
            return gpu.get();
        }
    }
    auto gpu = std::make_unique<GpuDevice>();
    if (adapter != nullptr) {
        adapter->AddRef();
    }
    gpu->adapter = adapter;
    gpu->adapterId = id;
    const DeviceOpening opened = open_(*gpu);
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
    return *captures_.back();
}

void CaptureSet::Remove(CaptureContext& capture) {
    const auto it = std::find_if(captures_.begin(), captures_.end(),
                                 [&capture](const auto& kept) { return kept.get() == &capture; });
    if (it != captures_.end()) {
        ReleaseContext(**it);
        captures_.erase(it);
    }
}
