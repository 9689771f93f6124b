// Releasing a monitor's capture.
#include "capture/CaptureContext.h"

#include "common/ComRelease.h"

void ReleaseContext(CaptureContext& ctx) {
    SafeRelease(ctx.hdrStagingTexture);
    SafeRelease(ctx.hdrTargetRtv);
    SafeRelease(ctx.hdrTargetTexture);
    SafeRelease(ctx.stagingTexture);
    SafeRelease(ctx.targetRtv);
    SafeRelease(ctx.targetTexture);
    SafeRelease(ctx.frameSrv);
    SafeRelease(ctx.frameTexture);
    SafeRelease(ctx.duplication);
    SafeRelease(ctx.output);
    SafeRelease(ctx.factory);
}
