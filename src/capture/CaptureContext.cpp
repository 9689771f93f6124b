// Releasing the capture context at the end of the run.
#include "capture/CaptureContext.h"

namespace {
template <typename T> void ReleaseIfSet(T* p) {
    if (p != nullptr) {
        p->Release();
    }
}
} // namespace

void ReleaseContext(CaptureContext& ctx) {
    // The record is not used again, so the fields are left as they are.
    ReleaseIfSet(ctx.hdrStagingTexture);
    ReleaseIfSet(ctx.hdrTargetRtv);
    ReleaseIfSet(ctx.hdrTargetTexture);
    ReleaseIfSet(ctx.hdrPixelShader);
    ReleaseIfSet(ctx.hdrVertexShader);
    ReleaseIfSet(ctx.sampler);
    ReleaseIfSet(ctx.constantBuffer);
    ReleaseIfSet(ctx.pixelShader);
    ReleaseIfSet(ctx.vertexShader);
    ReleaseIfSet(ctx.stagingTexture);
    ReleaseIfSet(ctx.targetRtv);
    ReleaseIfSet(ctx.targetTexture);
    ReleaseIfSet(ctx.frameSrv);
    ReleaseIfSet(ctx.frameTexture);
    ReleaseIfSet(ctx.duplication);
    ReleaseIfSet(ctx.output);
    ReleaseIfSet(ctx.adapter);
    ReleaseIfSet(ctx.factory);
    ReleaseIfSet(ctx.context);
    ReleaseIfSet(ctx.device);
}
