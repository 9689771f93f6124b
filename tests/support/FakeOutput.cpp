// The fake DXGI output: chosen interfaces, descriptions and duplication answers.
#include "support/FakeOutput.h"

#include "support/MethodFailure.h"
#include "support/TestDevice.h"

namespace {
// Copies at most 31 characters and then terminates, so the result always fits a DeviceName. The
// default name has 12 characters and gets its terminator at index 12; a 40-character name is cut
// to its first 31, with the terminator at index 31.
void CopyName(WCHAR (&to)[32], const wchar_t* from) {
    std::size_t i = 0;
    for (; i < 31 && from[i] != L'\0'; ++i) {
        to[i] = from[i];
    }
    to[i] = L'\0';
}
} // namespace

FakeOutput::FakeOutput(const wchar_t* deviceName) : FakeCom("FakeOutput") {
    // GetDesc and GetDesc1 answer from separate structures, so both are filled here. A test that
    // later changes one of them has to change the other too if the two should agree.
    CopyName(desc.DeviceName, deviceName);
    CopyName(desc1.DeviceName, deviceName);
    desc.AttachedToDesktop = TRUE;
    desc1.AttachedToDesktop = TRUE;
}

void FakeOutput::DuplicateThrough(FakeOutput* monitor) {
    // The new reference is taken before the old one is dropped, so setting the same monitor again
    // cannot free it in between. The monitor must not be null.
    monitor->AddRef();
    if (duplicateThrough_ != nullptr) {
        duplicateThrough_->Release();
    }
    duplicateThrough_ = monitor;
}

void FakeOutput::QueueDuplication(FakeDuplication* duplication) {
    queued_.push_back(duplication);
}

void FakeOutput::RepeatDuplication(FakeDuplication* duplication) {
    // The parameter arrives with its own reference, so only the previous one is dropped here.
    // OnFinalRelease passes null to let go of the last one.
    if (repeat_ != nullptr) {
        repeat_->Release();
    }
    repeat_ = duplication;
}

// Whichever source is used, the caller ends up with exactly one reference to pass on: the queue's
// own moves out, a repeated duplication gets an extra one, and a new fake starts with one.
FakeDuplication* FakeOutput::NextDuplication() {
    if (!queued_.empty()) {
        FakeDuplication* next = queued_.front();
        queued_.pop_front();
        return next;
    }
    if (repeat_ != nullptr) {
        repeat_->AddRef();
        return repeat_;
    }
    return new FakeDuplication;
}

HRESULT STDMETHODCALLTYPE FakeOutput::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) ||
        riid == __uuidof(IDXGIOutput)) {
        AddRef();
        *object = static_cast<IDXGIOutput*>(this);
        return S_OK;
    }
    // Index 0 is only filler, so that v equals the number in the interface name and can be
    // compared with version and used as the index into queries.
    const IID* versions[7] = {nullptr,
                              &__uuidof(IDXGIOutput1),
                              &__uuidof(IDXGIOutput2),
                              &__uuidof(IDXGIOutput3),
                              &__uuidof(IDXGIOutput4),
                              &__uuidof(IDXGIOutput5),
                              &__uuidof(IDXGIOutput6)};
    for (int v = 1; v <= 6; ++v) {
        if (riid == *versions[v]) {
            // With version 4, a query for IDXGIOutput5 matches at v = 5 and is refused. Refused
            // queries are not counted.
            if (v > version) {
                return E_NOINTERFACE;
            }
            // One object, single inheritance: every version shares this pointer.
            AddRef();
            ++queries[v];
            *object = static_cast<IDXGIOutput6*>(this);
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE FakeOutput::SetPrivateData(REFGUID, UINT, const void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::SetPrivateDataInterface(REFGUID, const IUnknown*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetPrivateData(REFGUID, UINT*, void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetParent(REFIID, void** parent) {
    return NoInterface(parent);
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetDesc(DXGI_OUTPUT_DESC* out) {
    ++getDescCalls;
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    // A scripted failure leaves the caller's structure untouched, though the call has already been
    // counted.
    if (FAILED(getDescResult)) {
        return getDescResult;
    }
    *out = desc;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetDisplayModeList(DXGI_FORMAT, UINT, UINT*,
                                                         DXGI_MODE_DESC*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::FindClosestMatchingMode(const DXGI_MODE_DESC*,
                                                              DXGI_MODE_DESC*, IUnknown*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::WaitForVBlank() {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::TakeOwnership(IUnknown*, BOOL) {
    return E_NOTIMPL;
}

void STDMETHODCALLTYPE FakeOutput::ReleaseOwnership() {}

HRESULT STDMETHODCALLTYPE
FakeOutput::GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::SetGammaControl(const DXGI_GAMMA_CONTROL*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetGammaControl(DXGI_GAMMA_CONTROL*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::SetDisplaySurface(IDXGISurface*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetDisplaySurfaceData(IDXGISurface*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetFrameStatistics(DXGI_FRAME_STATISTICS*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetDisplayModeList1(DXGI_FORMAT, UINT, UINT*,
                                                          DXGI_MODE_DESC1*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::FindClosestMatchingMode1(const DXGI_MODE_DESC1*,
                                                               DXGI_MODE_DESC1*, IUnknown*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetDisplaySurfaceData1(IDXGIResource*) {
    return E_NOTIMPL;
}

// Tells whether someone outside still uses the duplication handed out last, by comparing its
// reference count with the references known not to matter.
bool FakeOutput::DuplicationLive() const {
    // lastGiven_ is not owned and may point to a freed fake, so the alive token has to be checked
    // before anything reads through the pointer.
    if (lastGiven_ == nullptr || !*lastGivenAlive_) {
        return false;
    }
    // References this output keeps for handing it out again do not make it live.
    ULONG own = repeat_ == lastGiven_ ? 1 : 0;
    // Each queue entry carries a reference of its own, so a duplication queued twice counts twice.
    for (const FakeDuplication* queued : queued_) {
        own += queued == lastGiven_ ? 1 : 0;
    }
    own += static_cast<ULONG>(lastGiven_->ObserverRefs());
    // Example: a repeated duplication with one observer has own = 2. While the capture code holds
    // it the count is 3, so it is live; after that release it is 2 and may be handed out again.
    return lastGiven_->RefCount() > own;
}

// Expects call.result to hold the scripted answer and may replace it with a failure. The order of
// the checks decides which failure wins: a null out-parameter first, then a removed device, the
// wrong adapter, and last a duplication still in use.
void FakeOutput::HandOut(DuplicateCall& call, bool givesNothing,
                         IDXGIOutputDuplication** duplication) {
    if (duplication == nullptr) {
        call.result = E_INVALIDARG;
        return;
    }
    *duplication = nullptr;
    const HRESULT removed = RemovedResultOf(call.device);
    if (FAILED(removed)) {
        call.result = removed;
    } else if (SUCCEEDED(call.result) && duplicatesOnlyFromAdapter) {
        // Reached only while the call would still succeed, so a scripted failure is not replaced
        // by DXGI_ERROR_UNSUPPORTED.
        const LUID luid = FakeAdapterLuidOf(call.device);
        if (luid.LowPart != duplicatingAdapter.LowPart ||
            luid.HighPart != duplicatingAdapter.HighPart) {
            call.result = DXGI_ERROR_UNSUPPORTED;
        }
    }
    if (SUCCEEDED(call.result) && DuplicationLive()) {
        // "already duplicating this desktop output"
        call.result = E_INVALIDARG;
    }
    // A success writes an object unless givesNothing is set; a failure writes one only with
    // failureLeavesObject. When nothing is written, NextDuplication is not called and the queue
    // keeps its front entry for a later call.
    const bool writes = SUCCEEDED(call.result) ? !givesNothing : failureLeavesObject;
    if (writes) {
        call.given = NextDuplication();
        // Ties the duplication to this device, so its frame calls start failing once the device is
        // removed.
        call.given->MadeOn(call.device);
        *duplication = call.given;
        // The pointer and its token are replaced together, because DuplicationLive relies on the
        // token describing this very object.
        lastGiven_ = call.given;
        lastGivenAlive_ = call.given->AliveToken();
    }
}

HRESULT STDMETHODCALLTYPE FakeOutput::DuplicateOutput(IUnknown* device,
                                                      IDXGIOutputDuplication** duplication) {
    // Forwarding comes before anything is recorded or taken from a queue, so the call shows up in
    // the monitor's records and uses the monitor's scripted results, not this output's.
    if (duplicateThrough_ != nullptr) {
        return duplicateThrough_->DuplicateOutput(device, duplication);
    }
    DuplicateCall call;
    call.device = device;
    // A queued result is used up by this call even if HandOut then replaces it, for example
    // because the device was removed.
    if (!duplicateOutputResults_.empty()) {
        call.result = duplicateOutputResults_.front();
        duplicateOutputResults_.pop_front();
    } else {
        call.result = duplicateOutputResult;
    }
    HandOut(call, duplicateOutputGivesNothing, duplication);
    // Recorded only after HandOut, which fills in given and may change result; an earlier copy
    // would miss both.
    calls.push_back(call);
    return call.result;
}

BOOL STDMETHODCALLTYPE FakeOutput::SupportsOverlays() {
    return FALSE;
}

HRESULT STDMETHODCALLTYPE FakeOutput::CheckOverlaySupport(DXGI_FORMAT, IUnknown*, UINT*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::CheckOverlayColorSpaceSupport(DXGI_FORMAT,
                                                                    DXGI_COLOR_SPACE_TYPE,
                                                                    IUnknown*, UINT*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeOutput::DuplicateOutput1(IUnknown* device, UINT flags,
                                                       UINT formatCount, const DXGI_FORMAT* formats,
                                                       IDXGIOutputDuplication** duplication) {
    if (duplicateThrough_ != nullptr) {
        return duplicateThrough_->DuplicateOutput1(device, flags, formatCount, formats,
                                                   duplication);
    }
    DuplicateCall call;
    call.newer = true;
    call.device = device;
    call.flags = flags;
    if (formats != nullptr) {
        // The formats are copied because the caller's array need not outlive the call, while tests
        // read the record afterwards.
        call.formats.assign(formats, formats + formatCount);
    }
    // This queue is separate from the one of DuplicateOutput, so a test can make the newer call
    // fail and the classic one succeed.
    if (!duplicateOutput1Results_.empty()) {
        call.result = duplicateOutput1Results_.front();
        duplicateOutput1Results_.pop_front();
    } else {
        call.result = duplicateOutput1Result;
    }
    HandOut(call, duplicateOutput1GivesNothing, duplication);
    calls.push_back(call);
    return call.result;
}

HRESULT STDMETHODCALLTYPE FakeOutput::GetDesc1(DXGI_OUTPUT_DESC1* out) {
    ++getDesc1Calls;
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    // Independent of getDescResult, so either description call can be made to fail alone.
    if (FAILED(getDesc1Result)) {
        return getDesc1Result;
    }
    *out = desc1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeOutput::CheckHardwareCompositionSupport(UINT*) {
    return E_NOTIMPL;
}

// Gives back what the output still owns: duplications never handed out, the repeated one and the
// monitor. lastGiven_ is left alone because its reference went to the caller.
void FakeOutput::OnFinalRelease() {
    for (FakeDuplication* dup : queued_) {
        dup->Release();
    }
    queued_.clear();
    RepeatDuplication(nullptr);
    if (duplicateThrough_ != nullptr) {
        duplicateThrough_->Release();
        duplicateThrough_ = nullptr;
    }
}
