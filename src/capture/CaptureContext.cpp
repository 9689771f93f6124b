// Releasing a monitor's capture.
#include "capture/CaptureContext.h"

#include "common/ComRelease.h"

const PlatformCalls& PlatformOf(const CaptureContext& ctx) {
    // Static, so the reference returned for a null platform outlives the call.
    static const PlatformCalls real;
    return ctx.platform != nullptr ? *ctx.platform : real;
}

// A second call finds only null fields.
void ReleaseContext(CaptureContext& ctx) {
    SafeRelease(ctx.frameSrv);
    SafeRelease(ctx.frameTexture);
    SafeRelease(ctx.duplication);
    SafeRelease(ctx.output);
    SafeRelease(ctx.factory);
}
