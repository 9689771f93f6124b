// A scripted IDXGIOutputDuplication for tests: Wine has no desktop duplication, so this hands
// out real Wine textures as desktop images and records how the capture code treats them.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "support/FakeCom.h"

// How to use it:
//
//     FakeLeakGuard guard;        // fails the test on a leaked or over-released fake
//     GpuDevice gpu;
//     CaptureContext ctx;
//     CreateTestDevice(ctx, gpu); // support/TestDevice.h: Wine's real device
//     ComTemp<ID3D11Texture2D> image(CreateTestTexture(
//         ctx.gpu->device, 64, 32, DXGI_FORMAT_B8G8R8A8_UNORM, pixels, 64 * 4));
//     auto* dup = new FakeDuplication;           // starts with one reference...
//     dup->PushResult(DXGI_ERROR_WAIT_TIMEOUT);  // attempt 1: nothing new
//     dup->PushFrame(image.get());               // attempt 2: a desktop image
//     ctx.duplication = dup;                     // ...which the context now owns
//     ctx.output = new FakeOutput;               // support/FakeOutput.h, for re-creation
//     ... AcquireFrame(ctx) or TakeShot(ctx, ...) ...
//     EXPECT_EQ(dup->timeouts, (std::vector<UINT>{120, 300}));
//     ReleaseContext(ctx);                       // before the guard ends,
//     ReleaseGpuDevice(gpu);                     // and the device after the capture
//
// Each AcquireNextFrame call takes the next step of the script. When the script runs out, every
// further call returns exhaustedResult, DXGI_ERROR_WAIT_TIMEOUT unless changed (a desktop that
// shows nothing new), or starts the script over when loop is set.
//
// A frame step hands out a fresh fake IDXGIResource over the step's texture; querying it for
// ID3D11Texture2D gives the real texture, ready for CopyResource. Like DXGI, the fake refuses a
// second AcquireNextFrame while a frame is held and a ReleaseFrame with none held
// (DXGI_ERROR_INVALID_CALL); both count as faults. Any success code holds a frame. The desktop
// image is valid only while its frame is held: ReleaseFrame overwrites the texture with a
// poison pattern (0xA5 bytes) and the next AcquireNextFrame that hands it out restores it, so a
// copy made after the release shows in the pixels.
class FakeDuplication : public FakeCom<IDXGIOutputDuplication> {
  public:
    FakeDuplication();

    // --- the script ---
    // A frame whose desktop image is image (a real texture, AddRef'd here; null makes the
    // resource refuse ID3D11Texture2D). Defaults describe a new desktop image.
    void PushFrame(ID3D11Texture2D* image, UINT accumulatedFrames = 1,
                   LONGLONG lastPresentTime = 1);
    // A new desktop image reported with another success code, such as S_FALSE.
    void PushFrameWithResult(HRESULT successCode, ID3D11Texture2D* image);
    // A frame with both AccumulatedFrames and LastPresentTime 0 (only the pointer moved).
    void PushEmptyFrame(ID3D11Texture2D* image) { PushFrame(image, 0, 0); }
    // A step that hands out nothing: DXGI_ERROR_WAIT_TIMEOUT, DXGI_ERROR_ACCESS_LOST, any error.
    void PushResult(HRESULT result);

    // The device it was opened with (not owned): once DeviceRemoval removes that device,
    // AcquireNextFrame and ReleaseFrame answer DXGI_ERROR_DEVICE_REMOVED (ReleaseFrame still
    // gives the frame back); the cause is the device's GetDeviceRemovedReason.
    void MadeOn(const IUnknown* device) { device_ = device; }

    // References the test takes only to read the records after the code has let go; the output
    // does not count them as a live duplication.
    void Observe();
    void Unobserve();
    int ObserverRefs() const { return observers_; }
    // Stays readable after the fake is freed: false once its last reference is gone.
    std::shared_ptr<const bool> AliveToken() const { return alive_; }

    HRESULT exhaustedResult = DXGI_ERROR_WAIT_TIMEOUT;
    bool loop = false;
    DXGI_OUTDUPL_DESC desc = {}; // what GetDesc reports; Rotation 0 (unspecified) unless set
    // Benchmarks turn the poisoning off (before pushing frames): its copies would count as
    // capture work.
    bool poisonOnRelease = true;

    // --- what was done to it ---
    std::vector<UINT> timeouts; // the timeout of every AcquireNextFrame call, in order
    int framesAcquired = 0;     // AcquireNextFrame calls that handed out a frame
    int releaseFrames = 0;      // successful ReleaseFrame calls
    int faults = 0;             // ReleaseFrame with no frame held, or acquiring while one is
    // References to desktop textures that callers took (through the resource) and still held
    // after the frame: checked at the next AcquireNextFrame, at CheckReturned and at the end.
    int textureRefsLeaked = 0;
    // Address range of the stack at AcquireNextFrame calls, to show whether callers recurse.
    std::uintptr_t stackLow = 0;
    std::uintptr_t stackHigh = 0;

    bool FrameHeld() const { return frameHeld_; }
    // Desktop resources handed out and not yet released to 0.
    int ResourcesOutstanding() const;
    // Settles the texture-reference check of the last frame now.
    void CheckReturned();
    // Forgets the records above (not the script), for long loops.
    void ClearRecords();

    // IUnknown / IDXGIObject
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override;
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override;
    // IDXGIOutputDuplication
    void STDMETHODCALLTYPE GetDesc(DXGI_OUTDUPL_DESC* out) override;
    HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeoutMs, DXGI_OUTDUPL_FRAME_INFO* info,
                                               IDXGIResource** resource) override;
    HRESULT STDMETHODCALLTYPE GetFrameDirtyRects(UINT, RECT*, UINT*) override;
    HRESULT STDMETHODCALLTYPE GetFrameMoveRects(UINT, DXGI_OUTDUPL_MOVE_RECT*, UINT*) override;
    HRESULT STDMETHODCALLTYPE GetFramePointerShape(UINT, void*, UINT*,
                                                   DXGI_OUTDUPL_POINTER_SHAPE_INFO*) override;
    HRESULT STDMETHODCALLTYPE MapDesktopSurface(DXGI_MAPPED_RECT*) override;
    HRESULT STDMETHODCALLTYPE UnMapDesktopSurface() override;
    HRESULT STDMETHODCALLTYPE ReleaseFrame() override;

  private:
    struct Step {
        HRESULT result = S_OK;
        ID3D11Texture2D* image = nullptr; // one reference, owned by the step
        DXGI_OUTDUPL_FRAME_INFO info = {};
    };

    // A desktop image's own content and the poison that replaces it between frames.
    struct ImageCopies {
        ID3D11Texture2D* image = nullptr; // not owned: the steps hold it
        ID3D11Texture2D* pristine = nullptr;
        ID3D11Texture2D* poison = nullptr;
        bool poisoned = false;
    };

    void OnFinalRelease() override;
    ImageCopies* CopiesOf(ID3D11Texture2D* image);
    void RestoreImage(ID3D11Texture2D* image);
    void PoisonImage(ID3D11Texture2D* image);
    void Unpoison(ID3D11Texture2D* image);
    static void CopyTexture(ID3D11Texture2D* to, ID3D11Texture2D* from);

    const IUnknown* device_ = nullptr;
    std::deque<Step> script_;
    std::vector<ImageCopies> copies_;
    ID3D11Texture2D* heldImage_ = nullptr; // the image of the frame held now
    int observers_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::size_t next_ = 0;
    bool frameHeld_ = false;
    // Resources handed out and still alive; shared with them, since they may outlive this.
    std::shared_ptr<int> outstanding_ = std::make_shared<int>(0);
    // The last frame's texture (kept alive by its step), the count it had with its resource
    // alive, and whether that resource still is.
    ID3D11Texture2D* lastImage_ = nullptr;
    ULONG lastImageRefs_ = 0;
    std::shared_ptr<bool> lastResourceAlive_;
};
