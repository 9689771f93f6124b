// Opening desktop duplication: FP16 frames through IDXGIOutput5 in the HDR modes, else the
// classic IDXGIOutput1 call.
#include "capture/Duplication.h"

#include <dxgi1_5.h>

#include "common/LogLine.h"
#include "capture/CaptureMessages.h"
#include "common/ComRelease.h"

namespace {

void ReportDuplicateOutputFailure(HRESULT hr) {
    switch (hr) {
    case E_ACCESSDENIED:
        LogLine(MSG_OUTPUT_TAKEN);
        break;
    case DXGI_ERROR_NOT_CURRENTLY_AVAILABLE:
        LogLine(MSG_OUTPUT_NOT_DUPLICABLE);
        break;
    default:
        LogLine(MSG_DUPLICATE_OUTPUT_FAILED, static_cast<unsigned>(hr));
        break;
    }
}

// HDR desktops come as scRGB half floats only when asked for; 8-bit frames would be clipped.
bool TryDuplicateFp16(CaptureContext& ctx, IDXGIOutput5* output5) {
    const DXGI_FORMAT formats[1] = {DXGI_FORMAT_R16G16B16A16_FLOAT};
    const HRESULT hr = output5->DuplicateOutput1(ctx.gpu->device, 0, 1, formats, &ctx.duplication);
    if (FAILED(hr)) {
        // Whatever a failing call left there is not ours to use, but ours to give back.
        SafeRelease(ctx.duplication);
        return false;
    }
    return ctx.duplication != nullptr;
}

// The duplication's own answer, else the output's; unspecified counts as upright.
DXGI_MODE_ROTATION ReadRotation(CaptureContext& ctx) {
    DXGI_OUTDUPL_DESC duplicationDesc = {};
    ctx.duplication->GetDesc(&duplicationDesc);
    if (duplicationDesc.Rotation != DXGI_MODE_ROTATION_UNSPECIFIED) {
        return duplicationDesc.Rotation;
    }
    DXGI_OUTPUT_DESC outputDesc = {};
    if (FAILED(ctx.output->GetDesc(&outputDesc))) {
        return DXGI_MODE_ROTATION_UNSPECIFIED;
    }
    return outputDesc.Rotation;
}

} // namespace

bool CreateDuplication(CaptureContext& ctx) {
    SafeRelease(ctx.duplication);

    ComTemp<IDXGIOutput5> output5;
    const bool haveOutput5 =
        SUCCEEDED(ctx.output->QueryInterface(__uuidof(IDXGIOutput5), output5.putVoid()));
    const bool hdr = ctx.display.colorMode != ColorMode::Sdr;
    if (!haveOutput5 || !hdr || !TryDuplicateFp16(ctx, output5.get())) {
        SafeRelease(ctx.duplication);
        HRESULT hr = ctx.output->DuplicateOutput(ctx.gpu->device, &ctx.duplication);
        if (SUCCEEDED(hr) && ctx.duplication == nullptr) {
            // Success without an object would leave acquisition nothing to call.
            hr = E_UNEXPECTED;
        }
        if (FAILED(hr)) {
            SafeRelease(ctx.duplication);
            ReportDuplicateOutputFailure(hr);
            return false;
        }
        if (hdr) {
            // The shots go on, as SDR images of the HDR desktop.
            LogLine(MSG_HDR_ONLY_8BIT);
        }
    }
    ctx.hasFrame = false;
    ctx.rotation = ReadRotation(ctx);
    return true;
}
