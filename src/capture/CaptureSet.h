// The devices and captures of a run: one device per adapter, one capture per monitor, each
// capture made from the device of the adapter that drives its monitor.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "capture/AdapterDevice.h"
#include "capture/CaptureContext.h"
#include "capture/GpuDevice.h"
#include "capture/PlatformCalls.h"

// What the layers above keep beside the set's devices and captures: told when the set has made
// a device (false makes it unusable) and before it lets a device or a capture go, so that what
// they made on one never outlives it. Empty members are not called.
struct CaptureSetHooks {
    std::function<bool(GpuDevice& gpu)> deviceOpened;
    std::function<void(const GpuDevice& gpu)> deviceClosing;
    std::function<void(const CaptureContext& capture)> captureClosing;
    // Given to every capture of the set (CaptureContext::described).
    std::function<void(const CaptureContext& capture)> described;
};

// Owns every device and capture; releases the captures, then the devices, when it ends.
// Addresses stay valid until the object is removed or the set ends.
class CaptureSet {
  public:
    // platform must outlive the set: its captures use it, not a copy.
    CaptureSet(const PlatformCalls& platform, CaptureSetHooks hooks);
    ~CaptureSet();
    CaptureSet(const CaptureSet&) = delete;
    CaptureSet& operator=(const CaptureSet&) = delete;

    // The device on this adapter (the same LUID, whichever factory the adapter object came
    // from), opened now when there is none; null when opening failed, with why in *result.
    GpuDevice* DeviceFor(IDXGIAdapter1* adapter, DeviceOpening* result = nullptr);
    // Releases and forgets gpu, a device of this set that a capture has left, when no capture of
    // the set is made from it any more.
    void ReleaseIfUnused(const GpuDevice* gpu);

    // Lets gpu go, removed or reset, with what each capture of the set made from it: the
    // captures stay, with no device, duplication, output or factory, until they look at the
    // display again. A device that is not the set's is left to its owner.
    void DropDevice(const GpuDevice* gpu);

    // The capture of the monitor with this GDI name, or null.
    CaptureContext* Find(const wchar_t* deviceName);
    // The capture of the monitor that carries this GDI name now, or null: found by its identity
    // in the display configuration (FindSameMonitor), so that a renumbered or swapped monitor
    // maps to its own capture whatever name that capture last knew. By name only a capture whose
    // monitor was never identified, or any when the name's identity cannot be read.
    CaptureContext* FindMonitor(const wchar_t* deviceName);
    // A new capture with no objects yet, kept until it is removed or the set ends; its devices
    // and platform calls come from this set.
    CaptureContext& Add();
    // Releases a capture's objects and forgets it.
    void Remove(CaptureContext& capture);

    int DeviceCount() const { return static_cast<int>(devices_.size()); }

  private:
    void Close(GpuDevice& gpu);
    void Close(CaptureContext& capture);

    const PlatformCalls& platform_;
    CaptureSetHooks hooks_;
    std::vector<std::unique_ptr<GpuDevice>> devices_;
    std::vector<std::unique_ptr<CaptureContext>> captures_;
};

// After a device loss: ctx's device goes with every capture made from it (its set's DropDevice),
// and ctx's own duplication, frame group, output and factory; the next look at the display opens
// a device on the adapter that drives the monitor then. Outside a set the device is released in
// place, for that look to open it again in the same record.
void DropDeviceOf(CaptureContext& ctx);
