// Pipelines by device and targets by capture.
#include "output/ShotRenderer.h"

#include <algorithm>

// Keeps two lists, pipelines found by the address of a GpuDevice and targets by the address of a
// CaptureContext. Open fills the first, while TargetsFor adds to the second on a capture's first
// use and makes the targets again once its device or frame generation differs from the one noted.
// Close and Forget release entries, and Hooks lets a capture set call them. Returned pointers lead
// into the vectors, so they hold only until an entry is added or erased.
ShotRenderer::ShotRenderer(bool withPqEncoder, ShaderText pixelStage)
    : withPqEncoder_(withPqEncoder), pixelStage_(pixelStage) {}

ShotRenderer::~ShotRenderer() {
    for (CaptureEntry& entry : captures_) {
        ReleaseShotTargets(entry.targets);
    }
    for (DeviceEntry& entry : devices_) {
        ReleaseToneMapPipelines(entry.pipelines);
    }
}

bool ShotRenderer::Open(const GpuDevice& gpu) {
    // Opening a device again replaces its entry; otherwise the old pipelines would stay in the
    // list and be found first.
    Close(gpu);
    DeviceEntry entry;
    entry.gpu = &gpu;
    if (!CreateToneMapPipelines(gpu.device, withPqEncoder_, entry.pipelines, pixelStage_)) {
        return false;
    }
    devices_.push_back(entry);
    return true;
}

void ShotRenderer::Close(const GpuDevice& gpu) {
    // Targets made on the device go with it.
    for (auto it = captures_.begin(); it != captures_.end();) {
        // Goes by the device noted when the targets were made, whatever device the capture names
        // now.
        if (it->device == gpu.device) {
            ReleaseShotTargets(it->targets);
            it = captures_.erase(it);
        } else {
            ++it;
        }
    }
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [&gpu](const DeviceEntry& entry) { return entry.gpu == &gpu; });
    if (it != devices_.end()) {
        ReleaseToneMapPipelines(it->pipelines);
        devices_.erase(it);
    }
}

void ShotRenderer::Forget(const CaptureContext& capture) {
    const auto it =
        std::find_if(captures_.begin(), captures_.end(),
                     [&capture](const CaptureEntry& entry) { return entry.capture == &capture; });
    if (it != captures_.end()) {
        ReleaseShotTargets(it->targets);
        captures_.erase(it);
    }
}

CaptureSetHooks ShotRenderer::Hooks() {
    CaptureSetHooks hooks;
    // The hooks hold this object's address, so it must outlive their use.
    hooks.deviceOpened = [this](GpuDevice& gpu) { return Open(gpu); };
    hooks.deviceClosing = [this](const GpuDevice& gpu) { Close(gpu); };
    hooks.captureClosing = [this](const CaptureContext& capture) { Forget(capture); };
    return hooks;
}

const ToneMapPipelines* ShotRenderer::PipelinesOf(const GpuDevice& gpu) const {
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [&gpu](const DeviceEntry& entry) { return entry.gpu == &gpu; });
    return it != devices_.end() ? &it->pipelines : nullptr;
}

const ShotTargets* ShotRenderer::TargetsOf(const CaptureContext& capture) const {
    const auto it =
        std::find_if(captures_.begin(), captures_.end(),
                     [&capture](const CaptureEntry& entry) { return entry.capture == &capture; });
    return it != captures_.end() ? &it->targets : nullptr;
}

const ShotTargets* ShotRenderer::TargetsFor(const CaptureContext& capture, bool* rebuilt) {
    *rebuilt = false;
    auto it =
        std::find_if(captures_.begin(), captures_.end(),
                     [&capture](const CaptureEntry& entry) { return entry.capture == &capture; });
    if (it == captures_.end()) {
        CaptureEntry entry;
        entry.capture = &capture;
        captures_.push_back(entry);
        // push_back may move the vector's storage, so the iterator is taken anew.
        it = captures_.end() - 1;
    }
    // Targets made at generation 3 serve while the capture reports 3 on the same device; at 4 they
    // are made again.
    const bool current = it->targets.targetTexture != nullptr &&
                         it->device == capture.gpu->device &&
                         it->generation == capture.frameGeneration;
    if (current) {
        return &it->targets;
    }
    // Noted before the making, so that Close finds the entry by its device even when the making
    // fails.
    it->device = capture.gpu->device;
    it->generation = capture.frameGeneration;
    if (!CreateShotTargets(capture.gpu->device, capture.imageWidth, capture.imageHeight,
                           withPqEncoder_, it->targets)) {
        return nullptr;
    }
    *rebuilt = true;
    return &it->targets;
}
