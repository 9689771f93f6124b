// One monitor's capture: its output, duplication, description, rotation and frame group, made
// from the device of the adapter that drives the monitor.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdint>
#include <functional>

#include "capture/GpuDevice.h"
#include "capture/PlatformCalls.h"
#include "display/DisplayDescription.h"
#include "display/MonitorIdentity.h"

class CaptureSet;

// Plain record: each interface field is null or holds one reference owned by the record.
// Whoever replaces a field releases and clears it first.
struct CaptureContext {
    // The device the duplication and the frame group were made on; owned by the set of
    // devices, never by the capture.
    GpuDevice* gpu = nullptr;
    // Where a device for another adapter comes from when the monitor has moved to one; null
    // keeps the capture on its device.
    CaptureSet* devices = nullptr;
    // How the display objects are made again; the run's one value, not a copy. Null takes the
    // real calls.
    const PlatformCalls* platform = nullptr;
    // The factory the output was found through. DXGI answers its outputs' descriptions from what
    // was current when it was made, so it is replaced once it is no longer current.
    IDXGIFactory1* factory = nullptr;
    IDXGIOutput1* output = nullptr;
    IDXGIOutputDuplication* duplication = nullptr;
    ID3D11Texture2D* frameTexture = nullptr;
    ID3D11ShaderResourceView* frameSrv = nullptr;
    DXGI_FORMAT frameFormat = DXGI_FORMAT_UNKNOWN;
    std::uint32_t width = 0; // of the desktop image, as duplication hands it out
    std::uint32_t height = 0;
    // The stored image, upright: the frame's size, or height x width on a monitor turned by a
    // quarter.
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    // Counts the frame group's rebuilds, so that what is sized from it is rebuilt with it.
    std::uint32_t frameGeneration = 0;
    bool hasFrame = false;
    // What the display layer last read of the monitor.
    DisplayDescription display;
    // How the desktop is turned inside the duplicated image; read at every new duplication.
    DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_UNSPECIFIED;
    // GDI name of the captured monitor, for detecting its colour space again during the run.
    wchar_t deviceName[32] = {};
    // The monitor as the display configuration names it, read with the name: Windows renumbers
    // the GDI names (driver updates, moved cables), and this finds the same monitor again.
    MonitorIdentity identity;
    // Duplicated through another adapter's device than the one the output is listed under (a
    // hybrid laptop's panel): looking at the display again keeps that device.
    bool onOtherAdapter = false;
    // The device-loss result (removed, reset, hung) a call on the device or the duplication gave
    // while opening; S_OK otherwise. The acquisition replaces the device when it is set.
    HRESULT deviceLoss = S_OK;
    // Told when re-detection or the white read of a shot changed the description; empty prints
    // the colour line alone.
    std::function<void(const CaptureContext&)> described;
};

// True for the rotations that swap width and height of the stored image.
inline bool RotatesByQuarter(DXGI_MODE_ROTATION rotation) {
    return rotation == DXGI_MODE_ROTATION_ROTATE90 || rotation == DXGI_MODE_ROTATION_ROTATE270;
}

// The platform calls of ctx: its set's, or the real ones.
const PlatformCalls& PlatformOf(const CaptureContext& ctx);

// Releases and clears every interface field, in the reverse order of the fields. The device is
// not the capture's to release.
void ReleaseContext(CaptureContext& ctx);
