// A fake DXGI output (IDXGIOutput1 to IDXGIOutput6) with per-test answers for the interfaces
// it offers, its descriptions and the two duplication calls, recording what it was given.
#pragma once

#include <dxgi1_6.h>

#include <deque>
#include <memory>
#include <vector>

#include "support/FakeCom.h"
#include "support/FakeDuplication.h"

// How to use it:
//
//     auto* output = new FakeOutput(L"\\\\.\\DISPLAY1"); // one reference, for whoever holds it
//     output->desc1.ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
//     output->desc1.MaxLuminance = 600.0f;
//     output->QueueDuplication(dup);       // the next successful DuplicateOutput(1) hands it out
//     ctx.output = output;                 // the context owns the reference now
//
// DuplicateOutput and DuplicateOutput1 hand out, when they succeed: the next queued duplication;
// else, with a repeat duplication set, that one again (one more reference each time); else a new
// FakeDuplication with an empty script (whose every AcquireNextFrame times out).
// Every duplication passed in here is taken over with the caller's reference.
// A device that DeviceRemoval removed gets DXGI_ERROR_DEVICE_REMOVED from both calls, and a
// duplication made from it fails so from then on (FakeDuplication::MadeOn); the cause is the
// device's GetDeviceRemovedReason, as on Windows.
// Like DXGI, both calls refuse with E_INVALIDARG while the duplication handed out last is still
// referenced by anyone but this output (and the test's FakeDuplication::Observe references):
// one output is duplicated once at a time.
class FakeOutput : public FakeCom<IDXGIOutput6> {
  public:
    explicit FakeOutput(const wchar_t* deviceName = L"\\\\.\\DISPLAY1");

    // --- answers ---
    // QueryInterface offers IUnknown, IDXGIObject and IDXGIOutput, and IDXGIOutput1 up to
    // IDXGIOutput<version>: 0 offers none of them, 4 lacks IDXGIOutput5 and 6, 6 offers all.
    int version = 6;
    HRESULT getDescResult = S_OK;
    DXGI_OUTPUT_DESC desc = {}; // DeviceName from the constructor
    HRESULT getDesc1Result = S_OK;
    DXGI_OUTPUT_DESC1 desc1 = {}; // DeviceName from the constructor, ColorSpace 0 (SDR)
    HRESULT duplicateOutputResult = S_OK;
    HRESULT duplicateOutput1Result = S_OK;
    // DuplicateOutput1 reports duplicateOutput1Result but leaves the out-parameter null.
    bool duplicateOutput1GivesNothing = false;
    // The same for the classic DuplicateOutput.
    bool duplicateOutputGivesNothing = false;
    // Hybrid laptops: when set, both calls answer DXGI_ERROR_UNSUPPORTED to every device but
    // those CreateDeviceForFakeAdapter made for the adapter of this LUID.
    bool duplicatesOnlyFromAdapter = false;
    LUID duplicatingAdapter = {};
    // The call reports its failure but still writes a new duplication into the out-parameter,
    // as a faulty driver might (the object is handed over with its reference).
    bool failureLeavesObject = false;

    // DuplicateOutput and DuplicateOutput1 are answered by this output instead (one reference
    // held): outputs of several factories that show one monitor share its duplication, as in
    // DXGI, and its script and records. Set by FakeDisplaySystem.
    void DuplicateThrough(FakeOutput* monitor);

    void QueueDuplication(FakeDuplication* duplication);
    // Handed out whenever the queue is empty; null ends repeating.
    void RepeatDuplication(FakeDuplication* duplication);
    // Results for the next DuplicateOutput calls, before duplicateOutputResult applies again.
    void QueueDuplicateOutputResult(HRESULT result) { duplicateOutputResults_.push_back(result); }
    // The same for DuplicateOutput1.
    void QueueDuplicateOutput1Result(HRESULT result) { duplicateOutput1Results_.push_back(result); }

    // --- what was done to it ---
    struct DuplicateCall {
        bool newer = false; // DuplicateOutput1 rather than DuplicateOutput
        IUnknown* device = nullptr;
        UINT flags = 0;                   // DuplicateOutput1 only
        std::vector<DXGI_FORMAT> formats; // DuplicateOutput1 only
        HRESULT result = S_OK;
        FakeDuplication* given = nullptr; // what was handed out, if anything (not owned)
    };
    std::vector<DuplicateCall> calls;
    int getDescCalls = 0;
    int getDesc1Calls = 0;
    // Successful queries per output version (index 1 to 6: IDXGIOutput1 to IDXGIOutput6).
    int queries[7] = {};

    // IUnknown / IDXGIObject
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override;
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override;
    // IDXGIOutput
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* out) override;
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT, UINT, UINT*,
                                                 DXGI_MODE_DESC*) override;
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC*, DXGI_MODE_DESC*,
                                                      IUnknown*) override;
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override;
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown*, BOOL) override;
    void STDMETHODCALLTYPE ReleaseOwnership() override;
    HRESULT STDMETHODCALLTYPE
    GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*) override;
    HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL*) override;
    HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL*) override;
    HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface*) override;
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface*) override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override;
    // IDXGIOutput1
    HRESULT STDMETHODCALLTYPE GetDisplayModeList1(DXGI_FORMAT, UINT, UINT*,
                                                  DXGI_MODE_DESC1*) override;
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode1(const DXGI_MODE_DESC1*, DXGI_MODE_DESC1*,
                                                       IUnknown*) override;
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData1(IDXGIResource*) override;
    HRESULT STDMETHODCALLTYPE DuplicateOutput(IUnknown* device,
                                              IDXGIOutputDuplication** duplication) override;
    // IDXGIOutput2 to IDXGIOutput4
    BOOL STDMETHODCALLTYPE SupportsOverlays() override;
    HRESULT STDMETHODCALLTYPE CheckOverlaySupport(DXGI_FORMAT, IUnknown*, UINT*) override;
    HRESULT STDMETHODCALLTYPE CheckOverlayColorSpaceSupport(DXGI_FORMAT, DXGI_COLOR_SPACE_TYPE,
                                                            IUnknown*, UINT*) override;
    // IDXGIOutput5
    HRESULT STDMETHODCALLTYPE DuplicateOutput1(IUnknown* device, UINT flags, UINT formatCount,
                                               const DXGI_FORMAT* formats,
                                               IDXGIOutputDuplication** duplication) override;
    // IDXGIOutput6
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_OUTPUT_DESC1* out) override;
    HRESULT STDMETHODCALLTYPE CheckHardwareCompositionSupport(UINT*) override;

  private:
    void OnFinalRelease() override;
    FakeDuplication* NextDuplication();
    bool DuplicationLive() const;
    // The shared answer of both calls once the result is known.
    void HandOut(DuplicateCall& call, bool givesNothing, IDXGIOutputDuplication** duplication);

    std::deque<FakeDuplication*> queued_;
    FakeDuplication* repeat_ = nullptr;
    std::deque<HRESULT> duplicateOutputResults_;
    std::deque<HRESULT> duplicateOutput1Results_;
    FakeDuplication* lastGiven_ = nullptr;
    std::shared_ptr<const bool> lastGivenAlive_;
    FakeOutput* duplicateThrough_ = nullptr;
};
