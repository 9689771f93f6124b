// Frame acquisition: up to eight tries per duplication for a new desktop image, falling back
// on the image already held, and re-creating the duplication after an access loss.
#include "capture/FrameAcquisition.h"

#include <windows.h>
#include <dxgi1_2.h>

#include "common/LogLine.h"
#include "capture/CaptureMessages.h"
#include "capture/DisplayRefresh.h"
#include "capture/Duplication.h"
#include "capture/FrameResources.h"
#include "common/ComRelease.h"

namespace {

constexpr int kAttempts = 8;
constexpr UINT kFirstTimeoutMs = 120;
constexpr UINT kLaterTimeoutMs = 300;
constexpr unsigned kPauseMs = 60;

enum class Acquisition { Ready, NoImage, Failed, AccessLost };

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
        if (FAILED(hr)) {
            LogLine(MSG_ACQUIRE_FAILED, static_cast<unsigned>(hr));
            return Acquisition::Failed;
        }

        bool copied = false;
        if (info.AccumulatedFrames == 0 && info.LastPresentTime.QuadPart == 0) {
            // Only the pointer moved: the image handed out is not a real desktop frame yet.
            LogLine(MSG_EMPTY_FRAME);
        } else {
            copied = CopyFrame(ctx, resource.get());
        }
        ctx.duplication->ReleaseFrame();
        if (copied || ctx.hasFrame) {
            return Acquisition::Ready;
        }
        pause(kPauseMs);
    }
    return Acquisition::NoImage;
}

// A new duplication after a loss: the loss may have come from switching HDR on or off, turning
// the monitor or moving it to another adapter, so the display is looked at afresh first and its
// colour space decides which call opens it.
bool RecreateDuplication(CaptureContext& ctx) {
    return RefreshDisplay(ctx) && CreateDuplication(ctx);
}

} // namespace

bool AcquireFrame(CaptureContext& ctx, const std::function<void(unsigned ms)>& pause) {
    // A failed re-creation left no duplication; once the cause (a UAC prompt, a mode change)
    // is gone, opening a new one lets the tool recover by itself.
    // That opening counts as the first re-creation of the call.
    int recreations = 0;
    if (ctx.duplication == nullptr) {
        if (!RecreateDuplication(ctx)) {
            return false;
        }
        recreations = 1;
    }
    // Looping rather than nesting a new acquisition keeps a run of losses off the stack.
    for (;; ++recreations) {
        const Acquisition result = AcquireFromDuplication(ctx, pause);
        if (result != Acquisition::AccessLost) {
            return result == Acquisition::Ready;
        }
        if (recreations == kMaxDuplicationRecreations) {
            // A lost duplication is of no further use; the next call opens a new one.
            SafeRelease(ctx.duplication);
            LogLine(MSG_ACCESS_LOST_REPEATEDLY, kMaxDuplicationRecreations);
            return false;
        }
        LogLine(MSG_ACCESS_LOST);
        SafeRelease(ctx.duplication);
        if (!RecreateDuplication(ctx)) {
            return false;
        }
    }
}

bool AcquireFrame(CaptureContext& ctx) {
    return AcquireFrame(ctx, [](unsigned ms) { Sleep(ms); });
}
