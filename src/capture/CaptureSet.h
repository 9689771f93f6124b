// The devices and captures of a run: one device per adapter, one capture per monitor, each
// capture made from the device of the adapter that drives its monitor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/AdapterDevice.h"
#include "capture/CaptureContext.h"
#include "capture/GpuDevice.h"

// What every capture of a run shares: how display objects are made, and what the user asked for.
struct CaptureSettings {
    PlatformCalls platform;
    // Devices get the HDR original's encoder, and frame groups its targets (--hdr).
    bool keepHdrOriginal = false;
    ToneCurveOverrides overrides;
    std::wstring shotFolder;
};

// Owns every device and capture; releases the captures, then the devices, when it ends.
// Addresses stay valid until the object is removed or the set ends.
class CaptureSet {
  public:
    explicit CaptureSet(CaptureSettings settings);
    ~CaptureSet();
    CaptureSet(const CaptureSet&) = delete;
    CaptureSet& operator=(const CaptureSet&) = delete;

    // The device on this adapter (the same LUID, whichever factory the adapter object came
    // from), opened now when there is none; null when opening failed, with why in *result.
    GpuDevice* DeviceFor(IDXGIAdapter1* adapter, DeviceOpening* result = nullptr);
    // Releases and forgets gpu, a device of this set that a capture has left, when no capture of
    // the set is made from it any more.
    void ReleaseIfUnused(const GpuDevice* gpu);

    // The capture of the monitor with this GDI name, or null.
    CaptureContext* Find(const wchar_t* deviceName);
    // A new capture with no objects yet and the run's settings, kept until it is removed or the
    // set ends; its devices come from this set.
    CaptureContext& Add();
    // Releases a capture's objects and forgets it.
    void Remove(CaptureContext& capture);

    int DeviceCount() const { return static_cast<int>(devices_.size()); }

  private:
    CaptureSettings settings_;
    std::vector<std::unique_ptr<GpuDevice>> devices_;
    std::vector<std::unique_ptr<CaptureContext>> captures_;
};
