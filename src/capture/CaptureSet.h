// The devices and captures of a run: one device per adapter, one capture per monitor, each
// capture made from the device of the adapter that drives its monitor.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "capture/CaptureContext.h"
#include "capture/GpuDevice.h"

// Why a device could not be opened; the opener has printed its line.
enum class DeviceOpening { Opened, NoDevice, NoPipeline };

// Creates the device and its pipelines into a GpuDevice that has only its adapter (null: the
// default hardware adapter). What it leaves behind on failure is released by the set.
using GpuDeviceOpener = std::function<DeviceOpening(GpuDevice& gpu)>;

// Owns every device and capture; releases the captures, then the devices, when it ends.
// Addresses stay valid for the set's whole life.
class CaptureSet {
  public:
    explicit CaptureSet(GpuDeviceOpener open);
    ~CaptureSet();
    CaptureSet(const CaptureSet&) = delete;
    CaptureSet& operator=(const CaptureSet&) = delete;

    // The device on adapter's adapter (matched by its LUID, whichever factory adapter came
    // from), opened now when there is none; null when opening failed, with why in *result.
    GpuDevice* DeviceFor(IDXGIAdapter1* adapter, DeviceOpening* result = nullptr);

    // The capture of the monitor with this GDI name, or null.
    CaptureContext* Find(const wchar_t* deviceName);
    // A new capture with no objects yet, kept until the set ends.
    CaptureContext& Add();
    // Releases a capture's objects and forgets it.
    void Remove(CaptureContext& capture);

    int DeviceCount() const { return static_cast<int>(devices_.size()); }
    int CaptureCount() const { return static_cast<int>(captures_.size()); }

  private:
    GpuDeviceOpener open_;
    std::vector<std::unique_ptr<GpuDevice>> devices_;
    std::vector<std::unique_ptr<CaptureContext>> captures_;
};
