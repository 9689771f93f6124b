// The tone-mapper's objects of a run: the pipelines of each device and the targets of each
// capture, kept beside the capture set and told by it when a device or a capture goes.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/CaptureContext.h"
#include "capture/CaptureSet.h"
#include "capture/GpuDevice.h"
#include "tonemap/ShotTargets.h"
#include "tonemap/ToneMapPipeline.h"

class ShotRenderer {
  public:
    // withPqEncoder: every device also gets the HDR original's encoder, and every capture its
    // 16-bit targets. pixelStage: another tone-mapper pixel stage (tests), or none.
    explicit ShotRenderer(bool withPqEncoder, ShaderText pixelStage = {});
    ~ShotRenderer();
    ShotRenderer(const ShotRenderer&) = delete;
    ShotRenderer& operator=(const ShotRenderer&) = delete;

    // Makes gpu's pipelines; false (the compiler's line printed) when they cannot be made.
    bool Open(const GpuDevice& gpu);
    // Releases what was made for a device, or for a capture, that is going.
    void Close(const GpuDevice& gpu);
    void Forget(const CaptureContext& capture);
    // The three calls above as the hooks of a capture set.
    CaptureSetHooks Hooks();

    // The targets made for capture, or null; never makes them.
    const ShotTargets* TargetsOf(const CaptureContext& capture) const;
    // The pipelines made on gpu, or null.
    const ToneMapPipelines* PipelinesOf(const GpuDevice& gpu) const;
    // The targets of capture's current frame group, made on its device now when it has none or
    // the group was rebuilt since (*rebuilt then says so); null when they cannot be made.
    const ShotTargets* TargetsFor(const CaptureContext& capture, bool* rebuilt);

  private:
    struct DeviceEntry {
        const GpuDevice* gpu = nullptr;
        ToneMapPipelines pipelines;
    };
    struct CaptureEntry {
        const CaptureContext* capture = nullptr;
        ShotTargets targets;
        // What the targets were made for: the device, and the frame group's generation.
        const ID3D11Device* device = nullptr;
        std::uint32_t generation = 0;
    };

    bool withPqEncoder_;
    ShaderText pixelStage_;
    std::vector<DeviceEntry> devices_;
    std::vector<CaptureEntry> captures_;
};
