// The scripted fake duplication and the desktop resources it hands out.
#include "support/FakeDuplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "common/ComRelease.h"
#include "support/MethodFailure.h"

namespace {

// Duplications alive now: an image one of them poisoned must be whole again before another
// hands it out.
std::vector<FakeDuplication*>& LiveDuplications() {
    // Holds plain pointers without references: the constructor adds an entry and OnFinalRelease
    // removes it, so a listed duplication is never a dead one.
    static std::vector<FakeDuplication*> live;
    return live;
}

ULONG RefsOf(IUnknown* object) {
    // COM offers no way to read a count, but Release returns what is left, so the pair reports the
    // count and leaves it unchanged.
    object->AddRef();
    return object->Release();
}

// The desktop resource of one frame: itself a fake (so a leak or a Release too many shows),
// answering ID3D11Texture2D with the real texture so the copy works on Wine's device.
class FakeDesktopResource : public FakeCom<IDXGIResource> {
  public:
    // The counter and the flag are shared with the duplication by shared_ptr, so a resource
    // released late can still update them. A null image makes a frame whose resource refuses the
    // texture interfaces.
    FakeDesktopResource(ID3D11Texture2D* image, std::shared_ptr<int> outstanding,
                        std::shared_ptr<bool> alive)
        : FakeCom("FakeDesktopResource"), image_(image), outstanding_(std::move(outstanding)),
          alive_(std::move(alive)) {
        if (image_ != nullptr) {
            image_->AddRef();
        }
        ++*outstanding_;
        *alive_ = true;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) ||
            riid == __uuidof(IDXGIDeviceSubObject) || riid == __uuidof(IDXGIResource)) {
            AddRef();
            *object = static_cast<IDXGIResource*>(this);
            return S_OK;
        }
        if (image_ != nullptr &&
            (riid == __uuidof(ID3D11Texture2D) || riid == __uuidof(ID3D11Resource))) {
            // The reference given out here is counted on the real texture and not on this fake, so
            // a caller that leaks it is noticed only by the reference count in CheckReturned.
            return image_->QueryInterface(riid, object);
        }
        return NoInterface(object);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override {
        return NoInterface(parent);
    }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void** device) override {
        return NoInterface(device);
    }
    HRESULT STDMETHODCALLTYPE GetSharedHandle(HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUsage(DXGI_USAGE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetEvictionPriority(UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEvictionPriority(UINT*) override { return E_NOTIMPL; }

  private:
    void OnFinalRelease() override {
        if (image_ != nullptr) {
            image_->Release();
            image_ = nullptr;
        }
        // Marks the resource's own texture reference as returned, which CheckReturned needs to
        // know for its expected count.
        --*outstanding_;
        *alive_ = false;
    }

    ID3D11Texture2D* image_;
    std::shared_ptr<int> outstanding_;
    std::shared_ptr<bool> alive_;
};

} // namespace

FakeDuplication::FakeDuplication() : FakeCom("FakeDuplication") {
    LiveDuplications().push_back(this);
    desc.ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.DesktopImageInSystemMemory = FALSE;
}

void FakeDuplication::PushFrame(ID3D11Texture2D* image, UINT accumulatedFrames,
                                LONGLONG lastPresentTime) {
    Step step;
    step.image = image;
    if (image != nullptr) {
        // The step keeps its own reference until OnFinalRelease, so a test may release its image
        // right after pushing. lastImage_ and heldImage_ borrow from this reference.
        image->AddRef();
        // Made now, so that tests counting the device's objects count these before the shot.
        if (poisonOnRelease) {
            // Also fixes the content that later frames are restored to. If poisonOnRelease is set
            // only after the push, the copies are made at the first acquire instead.
            CopiesOf(image);
        }
    }
    step.info.AccumulatedFrames = accumulatedFrames;
    step.info.LastPresentTime.QuadPart = lastPresentTime;
    script_.push_back(step);
}

void FakeDuplication::PushFrameWithResult(HRESULT successCode, ID3D11Texture2D* image) {
    PushFrame(image);
    // AcquireNextFrame hands out a frame for any success code and returns that code at the end, so
    // the frame must be released as usual.
    script_.back().result = successCode;
}

void FakeDuplication::PushResult(HRESULT result) {
    Step step;
    // A failure code hands out no frame. A success code would give a held frame without an image.
    step.result = result;
    script_.push_back(step);
}

void FakeDuplication::Observe() {
    // The reference keeps the duplication alive after the code under test has released it. Each
    // call needs one Unobserve, or the fake still counts as live at the end of the test.
    AddRef();
    ++observers_;
}

void FakeDuplication::Unobserve() {
    --observers_;
    Release();
}

FakeDuplication::ImageCopies* FakeDuplication::CopiesOf(ID3D11Texture2D* image) {
    for (ImageCopies& copies : copies_) {
        if (copies.image == image) {
            return &copies;
        }
    }
    // Must come before the pristine copy is taken: if another duplication has left its poison in
    // the image, that poison would be saved as the true content.
    for (FakeDuplication* other : LiveDuplications()) {
        if (other != this) {
            other->Unpoison(image);
        }
    }
    // Both copies have the image's own description, so CopyResource moves whole images.
    D3D11_TEXTURE2D_DESC imageDesc = {};
    image->GetDesc(&imageDesc);
    // The copies must be writable by CopyResource and creatable without initial data, whatever
    // usage the image itself has.
    imageDesc.Usage = D3D11_USAGE_DEFAULT;
    imageDesc.CPUAccessFlags = 0;
    ID3D11Device* device = nullptr;
    image->GetDevice(&device);
    ImageCopies copies;
    copies.image = image;
    // 16 bytes per texel covers every format the tests use.
    const std::vector<std::uint8_t> poison(std::size_t(imageDesc.Width) * imageDesc.Height * 16,
                                           0xA5);
    D3D11_SUBRESOURCE_DATA init = {};
    init.pSysMem = poison.data();
    // The pitch is as generous as the buffer: a 1920 wide image gets rows of 30720 bytes, of which
    // a format with 4 bytes per texel reads the first 7680. One init entry describes one
    // subresource, so images need a single mip level and array slice.
    init.SysMemPitch = imageDesc.Width * 16;
    // If the pristine copy fails, the poison is not tried and stays null. PoisonImage then does
    // nothing, so an image is never poisoned without a way back. The entry is kept all the same,
    // and the failure is reported once per image.
    if (FAILED(device->CreateTexture2D(&imageDesc, nullptr, &copies.pristine)) ||
        FAILED(device->CreateTexture2D(&imageDesc, &init, &copies.poison))) {
        ADD_FAILURE() << "FakeDuplication: cannot copy the desktop image";
    }
    device->Release();
    if (copies.pristine != nullptr) {
        CopyTexture(copies.pristine, image);
    }
    copies_.push_back(copies);
    return &copies_.back();
}

void FakeDuplication::CopyTexture(ID3D11Texture2D* to, ID3D11Texture2D* from) {
    ID3D11Device* device = nullptr;
    // Both textures must belong to this device. GetDevice and GetImmediateContext each add a
    // reference, released below so that tests counting the device's references see no change.
    to->GetDevice(&device);
    ID3D11DeviceContext* context = nullptr;
    device->GetImmediateContext(&context);
    context->CopyResource(to, from);
    context->Release();
    device->Release();
}

// Desktop images come back with their content, as it was when pushed, at every frame that
// hands them out.
void FakeDuplication::RestoreImage(ID3D11Texture2D* image) {
    ImageCopies* copies = CopiesOf(image);
    // The flag saves a copy when the image is still whole, as at its first frame.
    if (copies->poisoned && copies->pristine != nullptr) {
        CopyTexture(image, copies->pristine);
        copies->poisoned = false;
    }
}

void FakeDuplication::PoisonImage(ID3D11Texture2D* image) {
    ImageCopies* copies = CopiesOf(image);
    if (copies->poison != nullptr) {
        // Code that reads the desktop image only after ReleaseFrame now gets the fill pattern
        // instead of a picture that happens to look right.
        CopyTexture(image, copies->poison);
        copies->poisoned = true;
    }
}

void FakeDuplication::Unpoison(ID3D11Texture2D* image) {
    // Searches directly instead of through CopiesOf, which would make copies for an image unknown
    // to this duplication and call back into the others.
    for (ImageCopies& copies : copies_) {
        if (copies.image == image && copies.poisoned) {
            CopyTexture(image, copies.pristine);
            copies.poisoned = false;
        }
    }
}

int FakeDuplication::ResourcesOutstanding() const {
    return *outstanding_;
}

void FakeDuplication::CheckReturned() {
    if (lastImage_ == nullptr) {
        return;
    }
    // While its resource lives, the texture carries that resource's reference too.
    const ULONG expected = lastImageRefs_ - (*lastResourceAlive_ ? 0 : 1);
    // With one reference each from the test, the step and the resource, 3 were counted at the
    // acquire. Once the resource is dead 2 are expected, so a count of 3 now means one leaked. A
    // lower count is not reported, since the test may have dropped its own.
    const ULONG now = RefsOf(lastImage_);
    if (now > expected) {
        textureRefsLeaked += static_cast<int>(now - expected);
    }
    // Clearing the image makes each frame count once, even if OnFinalRelease checks again.
    lastImage_ = nullptr;
    lastResourceAlive_.reset();
}

void FakeDuplication::ClearRecords() {
    // Leaves the script, its position and a held frame alone. The last image is still to be
    // checked, so a reference leaked before this call is counted after it.
    timeouts.clear();
    framesAcquired = 0;
    releaseFrames = 0;
    faults = 0;
    textureRefsLeaked = 0;
    stackLow = 0;
    stackHigh = 0;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) ||
        riid == __uuidof(IDXGIOutputDuplication)) {
        AddRef();
        *object = static_cast<IDXGIOutputDuplication*>(this);
        return S_OK;
    }
    return NoInterface(object);
}

HRESULT STDMETHODCALLTYPE FakeDuplication::SetPrivateData(REFGUID, UINT, const void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::SetPrivateDataInterface(REFGUID, const IUnknown*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::GetPrivateData(REFGUID, UINT*, void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::GetParent(REFIID, void** parent) {
    return NoInterface(parent);
}

void STDMETHODCALLTYPE FakeDuplication::GetDesc(DXGI_OUTDUPL_DESC* out) {
    if (out != nullptr) {
        *out = desc;
    }
}

HRESULT STDMETHODCALLTYPE FakeDuplication::AcquireNextFrame(UINT timeoutMs,
                                                            DXGI_OUTDUPL_FRAME_INFO* info,
                                                            IDXGIResource** resource) {
    // The address of a local shows how deep the stack is at this call. The gap between stackLow
    // and stackHigh grows if the caller goes deeper from call to call; 0 in stackLow means nothing
    // recorded yet.
    volatile char marker = 0;
    const auto here = reinterpret_cast<std::uintptr_t>(&marker);
    stackLow = (stackLow == 0 || here < stackLow) ? here : stackLow;
    stackHigh = here > stackHigh ? here : stackHigh;
    timeouts.push_back(timeoutMs);
    // The previous frame's references are due back by now, and the check must run before
    // lastImage_ is replaced. Like the timeout record, it covers calls refused below.
    CheckReturned();

    if (info == nullptr || resource == nullptr) {
        ++faults;
        return E_INVALIDARG;
    }
    *info = DXGI_OUTDUPL_FRAME_INFO{};
    *resource = nullptr;
    // Refused before the script is touched, so the wrong call uses up no step.
    if (frameHeld_) {
        ++faults;
        ADD_FAILURE() << "AcquireNextFrame while the previous frame is still held";
        return DXGI_ERROR_INVALID_CALL;
    }
    // A removed device outranks the script, and the step that was due stays in place.
    const HRESULT removed = RemovedResultOf(device_);
    if (FAILED(removed)) {
        return removed;
    }
    // With loop set, two steps play as 0, 1, 0, 1. An empty script cannot wrap, as there would be
    // no step 0 to read.
    if (next_ >= script_.size()) {
        if (!loop || script_.empty()) {
            return exhaustedResult;
        }
        next_ = 0;
    }
    const Step& step = script_[next_++];
    // The step is already used up, so a scripted failure occurs once per pass and the next call
    // moves on.
    if (FAILED(step.result)) {
        return step.result;
    }
    *info = step.info;
    auto alive = std::make_shared<bool>(false);
    *resource = new FakeDesktopResource(step.image, outstanding_, alive);
    frameHeld_ = true;
    ++framesAcquired;
    if (step.image != nullptr) {
        if (poisonOnRelease) {
            RestoreImage(step.image);
            heldImage_ = step.image;
        }
        lastImage_ = step.image;
        // Counted after the resource was made, so the number includes the resource's reference;
        // CheckReturned subtracts it once the resource is dead.
        lastImageRefs_ = RefsOf(step.image);
        lastResourceAlive_ = alive;
    }
    return step.result;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::GetFrameDirtyRects(UINT, RECT*, UINT*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::GetFrameMoveRects(UINT, DXGI_OUTDUPL_MOVE_RECT*, UINT*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::GetFramePointerShape(UINT, void*, UINT*,
                                                                DXGI_OUTDUPL_POINTER_SHAPE_INFO*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::MapDesktopSurface(DXGI_MAPPED_RECT*) {
    // Desktop images live in video memory here, as DXGI says they usually do.
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::UnMapDesktopSurface() {
    return DXGI_ERROR_INVALID_CALL;
}

HRESULT STDMETHODCALLTYPE FakeDuplication::ReleaseFrame() {
    if (!frameHeld_) {
        ++faults;
        ADD_FAILURE() << "ReleaseFrame with no frame held";
        return DXGI_ERROR_INVALID_CALL;
    }
    // The frame counts as released even if the device was removed, so the caller must not release
    // it a second time.
    frameHeld_ = false;
    ++releaseFrames;
    const HRESULT removed = RemovedResultOf(device_);
    if (heldImage_ != nullptr) {
        // Nothing is copied on a removed device; the image then keeps its content and is not
        // marked as poisoned.
        if (SUCCEEDED(removed)) {
            PoisonImage(heldImage_);
        }
        heldImage_ = nullptr;
    }
    return removed;
}

void FakeDuplication::OnFinalRelease() {
    *alive_ = false;
    // Has to run while the steps still hold their images: lastImage_ is only borrowed, and the
    // expected count includes the step's reference.
    CheckReturned();
    auto& live = LiveDuplications();
    // Leaving the list keeps CopiesOf of other duplications from calling Unpoison on this one once
    // it is dead.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // The poison belongs to this duplication's frames; the images outlive it whole. The steps
    // still hold them here.
    for (ImageCopies& copies : copies_) {
        if (copies.poisoned && copies.pristine != nullptr) {
            CopyTexture(copies.image, copies.pristine);
        }
        SafeRelease(copies.pristine);
        SafeRelease(copies.poison);
    }
    copies_.clear();
    heldImage_ = nullptr;
    for (Step& step : script_) {
        SafeRelease(step.image);
    }
    script_.clear();
}
