// Frame acquisition: up to eight tries per duplication for a new desktop image, falling back
// on the image already held, re-creating the duplication after an access loss and the device
// after a device loss.
#include "capture/FrameAcquisition.h"

#include <windows.h>
#include <dxgi1_2.h>

#include "common/LogLine.h"
#include "capture/CaptureMessages.h"
#include "capture/CaptureSet.h"
#include "capture/DisplayRefresh.h"
#include "capture/Duplication.h"
#include "capture/FrameResources.h"
#include "common/ComRelease.h"

namespace {

constexpr int kAttempts = 8;
constexpr UINT kFirstTimeoutMs = 120;
constexpr UINT kLaterTimeoutMs = 300;
constexpr unsigned kPauseMs = 60;

enum class Acquisition { Ready, NoImage, Failed, AccessLost, DeviceLost, Missing };

// A failed copy with no result of its own: the device's removal reason tells a loss apart.
bool NoteLossAfterFailedCopy(CaptureContext& ctx) {
    const HRESULT reason = DeviceLossOf(*ctx.gpu);
    if (FAILED(reason)) {
        ctx.deviceLoss = reason;
        return true;
    }
    return false;
}

// Copies the held frame into frameTexture; true when the copy was made.
bool CopyFrame(CaptureContext& ctx, IDXGIResource* resource) {
    ComTemp<ID3D11Texture2D> desktop;
    if (resource == nullptr ||
        FAILED(resource->QueryInterface(__uuidof(ID3D11Texture2D), desktop.putVoid()))) {
        return false;
    }
    D3D11_TEXTURE2D_DESC desc = {};
    desktop->GetDesc(&desc);
    if (!EnsureFrameResources(ctx, desc)) {
        return false;
    }
    ctx.gpu->context->CopyResource(ctx.frameTexture, desktop.get());
    ctx.gpu->context->Flush();
    ctx.hasFrame = true;
    return true;
}

// One acquisition on the current duplication: its eight attempts.
Acquisition AcquireFromDuplication(CaptureContext& ctx,
                                   const std::function<void(unsigned ms)>& pause) {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        DXGI_OUTDUPL_FRAME_INFO info = {};
        ComTemp<IDXGIResource> resource;
        const HRESULT hr = ctx.duplication->AcquireNextFrame(
            attempt == 1 ? kFirstTimeoutMs : kLaterTimeoutMs, &info, resource.put());
        if (hr == DXGI_ERROR_WAIT_TIMEOUT) {
            // Duplication delivers only changes: no new frame means the held image is current.
            if (ctx.hasFrame) {
                return Acquisition::Ready;
            }
            pause(kPauseMs);
            continue;
        }
        if (hr == DXGI_ERROR_ACCESS_LOST) {
            return Acquisition::AccessLost;
        }
        const HRESULT loss = FAILED(hr) ? LossAfterFailure(*ctx.gpu, hr) : S_OK;
        if (FAILED(loss)) {
            ctx.deviceLoss = loss;
            return Acquisition::DeviceLost;
        }
        if (FAILED(hr)) {
            LogLine(MSG_ACQUIRE_FAILED, static_cast<unsigned>(hr));
            // Asking a broken duplication again would fail every later press the same way.
            SafeRelease(ctx.duplication);
            return Acquisition::Failed;
        }

        bool copied = false;
        bool lost = false;
        if (info.AccumulatedFrames == 0 && info.LastPresentTime.QuadPart == 0) {
            // Only the pointer moved: the image handed out is not a real desktop frame yet.
            LogLine(MSG_EMPTY_FRAME);
        } else {
            copied = CopyFrame(ctx, resource.get());
            lost = !copied && NoteLossAfterFailedCopy(ctx);
        }
        resource.reset();
        const HRESULT released = ctx.duplication->ReleaseFrame();
        const HRESULT releaseLoss = FAILED(released) ? LossAfterFailure(*ctx.gpu, released) : S_OK;
        if (FAILED(releaseLoss) && !lost) {
            ctx.deviceLoss = releaseLoss;
            lost = true;
        }
        if (lost) {
            return Acquisition::DeviceLost;
        }
        if (copied || ctx.hasFrame) {
            return Acquisition::Ready;
        }
        pause(kPauseMs);
    }
    return Acquisition::NoImage;
}

// A new duplication after a loss: the loss may have come from switching HDR on or off, turning
// the monitor or moving it to another adapter, so the display is looked at afresh first and its
// colour space decides which call opens it. DeviceLost when the device failed the opening.
Acquisition RecreateDuplication(CaptureContext& ctx) {
    ctx.deviceLoss = S_OK;
    if (RefreshDisplay(ctx) && CreateDuplication(ctx)) {
        return Acquisition::Ready;
    }
    return ctx.deviceLoss != S_OK ? Acquisition::DeviceLost : Acquisition::Failed;
}

// Where a call starts: a device that reports itself removed since the last call (a TDR between
// two presses, or a draw or read-back of the last shot) is replaced before anything is asked of
// it; a missing device or duplication is opened.
Acquisition FirstStep(CaptureContext& ctx, const std::function<void(unsigned ms)>& pause) {
    if (ctx.gpu == nullptr || ctx.gpu->device == nullptr || ctx.duplication == nullptr) {
        return Acquisition::Missing;
    }
    const HRESULT reason = DeviceLossOf(*ctx.gpu);
    if (FAILED(reason)) {
        ctx.deviceLoss = reason;
        return Acquisition::DeviceLost;
    }
    return AcquireFromDuplication(ctx, pause);
}

} // namespace

bool AcquireFrame(CaptureContext& ctx, const std::function<void(unsigned ms)>& pause) {
    // Every opening counts against the bound, the opening of a missing duplication (once the
    // cause of a failure, a UAC prompt or a mode change, is gone, the tool recovers by itself)
    // and each new device after a loss among them. Looping rather than nesting a new
    // acquisition keeps a run of losses off the stack.
    int recreations = 0;
    Acquisition result = FirstStep(ctx, pause);
    for (;;) {
        switch (result) {
        case Acquisition::Ready:
            return true;
        case Acquisition::NoImage:
            LogLine(MSG_NO_IMAGE);
            return false;
        case Acquisition::Failed:
            return false;
        case Acquisition::Missing:
            break;
        case Acquisition::AccessLost:
            // A lost duplication is of no further use; the next call opens a new one.
            SafeRelease(ctx.duplication);
            if (recreations == kMaxDuplicationRecreations) {
                LogLine(MSG_ACCESS_LOST_REPEATEDLY, kMaxDuplicationRecreations);
                return false;
            }
            LogLine(MSG_ACCESS_LOST);
            break;
        case Acquisition::DeviceLost:
            // Nothing made from a lost device works again: it goes with every capture made from
            // it, and the monitor is looked for again through a new factory.
            LogLine(MSG_DEVICE_RESET, static_cast<unsigned>(ctx.deviceLoss));
            DropDeviceOf(ctx);
            ctx.deviceLoss = S_OK;
            if (recreations == kMaxDuplicationRecreations) {
                LogLine(MSG_ACCESS_LOST_REPEATEDLY, kMaxDuplicationRecreations);
                return false;
            }
            break;
        }
        ++recreations;
        result = RecreateDuplication(ctx);
        if (result == Acquisition::Ready) {
            result = AcquireFromDuplication(ctx, pause);
        }
    }
}

bool AcquireFrame(CaptureContext& ctx) {
    return AcquireFrame(ctx, [](unsigned ms) { Sleep(ms); });
}
