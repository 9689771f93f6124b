// Opening desktop duplication: FP16 frames through IDXGIOutput5 in the HDR modes, else the
// classic IDXGIOutput1 call; on a hybrid laptop through the adapter that accepts the output.
#include "capture/Duplication.h"

#include <dxgi1_5.h>

#include "capture/AdapterDevice.h"
#include "capture/CaptureMessages.h"
#include "capture/CaptureSet.h"
#include "capture/FrameResources.h"
#include "common/ComRelease.h"
#include "common/LogLine.h"
#include "display/OutputLookup.h"

namespace {

constexpr int kModeChangeRetries = 3;
constexpr unsigned kModeChangePauseMs = 50;

// How the search through the other adapters ended.
enum class OtherAdapters { NotSearched, Accepted, Refused };

void ReportDuplicateOutputFailure(HRESULT hr, OtherAdapters search) {
    switch (hr) {
    case E_ACCESSDENIED:
        LogLine(MSG_SECURE_DESKTOP);
        break;
    case DXGI_ERROR_NOT_CURRENTLY_AVAILABLE:
        LogLine(MSG_TOO_MANY_DUPLICATIONS);
        break;
    case DXGI_ERROR_SESSION_DISCONNECTED:
        LogLine(MSG_SESSION_DISCONNECTED);
        break;
    case DXGI_ERROR_UNSUPPORTED:
        // The two-GPU hint only once another GPU was asked and refused too.
        LogLine(search == OtherAdapters::Refused ? MSG_WRONG_GPU : MSG_DUPLICATION_UNSUPPORTED);
        break;
    default:
        LogLine(MSG_DUPLICATE_OUTPUT_FAILED, static_cast<unsigned>(hr));
        break;
    }
}

// HDR desktops come as scRGB half floats only when asked for; 8-bit frames would be clipped.
// BGRA8 is offered too, as DXGI asks of callers; each frame says which one it is.
HRESULT TryDuplicateFp16(CaptureContext& ctx, IDXGIOutput5* output5) {
    const DXGI_FORMAT formats[2] = {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_B8G8R8A8_UNORM};
    HRESULT hr = output5->DuplicateOutput1(ctx.gpu->device, 0, 2, formats, &ctx.duplication);
    if (SUCCEEDED(hr) && ctx.duplication == nullptr) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        // Whatever a failing call left there is not ours to use, but ours to give back.
        SafeRelease(ctx.duplication);
    }
    return hr;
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

// One opening on ctx's device: the newer call in the HDR modes (asked twice when it says
// unsupported, which it may do for a moment after a mode change), else or then the classic one.
// S_OK with ctx.duplication set, or the failure with nothing kept.
HRESULT OpenOnDevice(CaptureContext& ctx) {
    ComTemp<IDXGIOutput5> output5;
    const bool haveOutput5 =
        SUCCEEDED(ctx.output->QueryInterface(__uuidof(IDXGIOutput5), output5.putVoid()));
    const bool hdr = ctx.display.colorMode != ColorMode::Sdr;
    if (haveOutput5 && hdr) {
        HRESULT hr = TryDuplicateFp16(ctx, output5.get());
        if (hr == DXGI_ERROR_UNSUPPORTED) {
            hr = TryDuplicateFp16(ctx, output5.get());
        }
        if (SUCCEEDED(hr) || FAILED(LossAfterFailure(*ctx.gpu, hr))) {
            return hr;
        }
    }
    HRESULT hr = ctx.output->DuplicateOutput(ctx.gpu->device, &ctx.duplication);
    if (SUCCEEDED(hr) && ctx.duplication == nullptr) {
        // Success without an object would leave acquisition nothing to call.
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        SafeRelease(ctx.duplication);
        return hr;
    }
    if (hdr) {
        // The shots go on, as SDR images of the HDR desktop.
        LogLine(MSG_HDR_ONLY_8BIT);
    }
    return S_OK;
}

// DXGI_ERROR_UNSUPPORTED is also what a passing mode change answers: the opening is asked again
// a few times after short waits before anything else is tried.
HRESULT OpenWaitingOutModeChange(CaptureContext& ctx) {
    HRESULT hr = OpenOnDevice(ctx);
    for (int retry = 0; retry < kModeChangeRetries && hr == DXGI_ERROR_UNSUPPORTED; ++retry) {
        PauseFor(PlatformOf(ctx), kModeChangePauseMs);
        hr = OpenOnDevice(ctx);
    }
    return hr;
}

// The software adapter (WARP, the basic render driver) drives no monitor.
bool IsHardwareAdapter(IDXGIAdapter1* adapter) {
    DXGI_ADAPTER_DESC1 desc = {};
    return SUCCEEDED(adapter->GetDesc1(&desc)) && (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) == 0;
}

int HardwareAdapterCount(IDXGIFactory1* factory) {
    int count = 0;
    for (UINT a = 0;; ++a) {
        ComTemp<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(a, adapter.put())) || !adapter) {
            return count;
        }
        count += IsHardwareAdapter(adapter.get()) ? 1 : 0;
    }
}

// Hybrid laptops: the panel can be duplicated only from a device of the GPU that drives it,
// which need not be the adapter its output was listed under. On a machine with more than one
// hardware adapter, every other one of a fresh factory is tried; on success the capture stays on
// that adapter's device.
OtherAdapters OpenThroughOtherAdapter(CaptureContext& ctx) {
    if (ctx.devices == nullptr || ctx.gpu == nullptr) {
        return OtherAdapters::NotSearched; // outside a set no other device can be made
    }
    SafeRelease(ctx.factory);
    ComTemp<IDXGIOutput1> output;
    ComTemp<IDXGIAdapter1> listed;
    if (!FindMonitorOutput(ctx.factory, FactoryCreatorOf(PlatformOf(ctx)), ctx.deviceName,
                           output.put(), listed.put())) {
        return OtherAdapters::NotSearched;
    }
    SafeRelease(ctx.output);
    ctx.output = output.detach();
    if (HardwareAdapterCount(ctx.factory) < 2) {
        return OtherAdapters::NotSearched;
    }
    for (UINT a = 0;; ++a) {
        ComTemp<IDXGIAdapter1> adapter;
        if (FAILED(ctx.factory->EnumAdapters1(a, adapter.put())) || !adapter) {
            return OtherAdapters::Refused;
        }
        if (SameAdapter(adapter.get(), ctx.gpu->adapter) || !IsHardwareAdapter(adapter.get())) {
            continue;
        }
        GpuDevice* other = ctx.devices->DeviceFor(adapter.get());
        if (other == nullptr) {
            continue;
        }
        GpuDevice* tried = ctx.gpu;
        ctx.gpu = other;
        if (SUCCEEDED(OpenOnDevice(ctx))) {
            // The frame group belongs to the device left.
            ReleaseFrameResources(ctx);
            ctx.devices->ReleaseIfUnused(tried);
            ctx.onOtherAdapter = true;
            return OtherAdapters::Accepted;
        }
        ctx.gpu = tried;
        ctx.devices->ReleaseIfUnused(other);
    }
}

} // namespace

bool CreateDuplication(CaptureContext& ctx) {
    SafeRelease(ctx.duplication);
    HRESULT hr = OpenWaitingOutModeChange(ctx);
    OtherAdapters search = OtherAdapters::NotSearched;
    if (hr == DXGI_ERROR_UNSUPPORTED) {
        search = OpenThroughOtherAdapter(ctx);
        if (search == OtherAdapters::Accepted) {
            hr = S_OK;
        }
    }
    if (FAILED(hr)) {
        SafeRelease(ctx.duplication);
        // What refused may come from a change the factory does not know of (IsCurrent can stay
        // TRUE): the next opening enumerates afresh.
        SafeRelease(ctx.factory);
        const HRESULT loss = LossAfterFailure(*ctx.gpu, hr);
        if (FAILED(loss)) {
            // Said by the acquisition, which replaces the device.
            ctx.deviceLoss = loss;
        } else {
            ReportDuplicateOutputFailure(hr, search);
        }
        return false;
    }
    ctx.hasFrame = false;
    ctx.rotation = ReadRotation(ctx);
    return true;
}
