// The Direct3D device of one adapter with what is made on it once: the context and both
// pipelines (the tone-mapper, and with --hdr the HDR original's encoder).
#pragma once

#include "capture/CaptureContext.h"

enum class DeviceOpening {
    Opened,
    NoDevice,   // D3D11CreateDevice refused; its line was printed
    NoPipeline, // a shader or pipeline object failed; the compiler's line, if any, was printed
};

// The one way a device is made, at start-up and when the captured monitor has moved to another
// adapter. Creates device, context and pipelines on adapter (null: the default hardware adapter)
// through ctx.platform, with the HDR original's encoder when ctx.keepHdrOriginal. On Opened, ctx
// holds them and adapter (one more reference); what belonged to the old device (its pipelines,
// the duplication and the frame group) was released first. Otherwise ctx is unchanged.
DeviceOpening OpenDeviceOnAdapter(CaptureContext& ctx, IDXGIAdapter1* adapter);

// True when both adapters are known and are the same one (the same LUID): objects of two
// factories are different objects for the same adapter.
bool SameAdapter(IDXGIAdapter1* a, IDXGIAdapter1* b);
