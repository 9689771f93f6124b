// Whole shots under capture faults: a duplication that cannot be re-created, frames that keep
// changing size and format, and each frame-object creation failing once. Every case ends with
// no leaked fake or Direct3D object and no file from a failed shot.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HeapCounter.h"
#include "capture/CaptureContext.h"
#include "capture/FrameAcquisition.h"
#include "common/ComRelease.h"
#include "output/ShotTestSupport.h"
#include "output/TakeShot.h"
#include "support/FakeDuplication.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "support/TestPipeline.h"

namespace {

ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

std::string Rebuilt(UINT width, UINT height, int format) {
    return "[i] 目标重建 " + std::to_string(width) + "x" + std::to_string(height) +
           " fmt=" + std::to_string(format) + " mode=0 white=200nits peak=1000nits";
}

// The path of the "[+] " line (ASCII, as the temporary folders are); empty when there is none.
std::wstring EchoedPath(const std::string& out) {
    for (const std::string& line : Lines(out)) {
        if (line.rfind("[+] ", 0) == 0) {
            return std::wstring(line.begin() + 4, line.end());
        }
    }
    return {};
}

int FrameObjectsHeld(const CaptureContext& ctx) {
    return (ctx.frameTexture != nullptr) + (ctx.frameSrv != nullptr) +
           (ctx.targetTexture != nullptr) + (ctx.targetRtv != nullptr) +
           (ctx.stagingTexture != nullptr);
}

// BGRA bytes whose every pixel differs with seed, alpha 255 (the pass-through target's alpha).
std::vector<std::uint8_t> BgraPattern(std::uint32_t w, std::uint32_t h, int seed) {
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = static_cast<std::uint8_t>(i / 4 * 3 + seed * 50);
        bytes[i + 1] = static_cast<std::uint8_t>(i / 4 * 5 + seed * 90);
        bytes[i + 2] = static_cast<std::uint8_t>(255 - i / 4 - seed * 20);
        bytes[i + 3] = 255;
    }
    return bytes;
}

// FP16 pixels built from 0, 0.25 and 1.0, which the pass-through shader stores as 0, 64 and 255;
// expected receives those BGRA bytes.
std::vector<std::uint16_t> HalfPattern(std::uint32_t w, std::uint32_t h, int seed,
                                       std::vector<std::uint8_t>* expected) {
    const std::uint16_t halves[3] = {0x0000, 0x3400, 0x3C00};
    const std::uint8_t bytes[3] = {0, 64, 255};
    std::vector<std::uint16_t> pixels(std::size_t(w) * h * 4);
    expected->assign(std::size_t(w) * h * 4, 255);
    for (std::size_t p = 0; p < std::size_t(w) * h; ++p) {
        for (int c = 0; c < 3; ++c) {
            const std::size_t k = (p + c + seed) % 3;
            pixels[p * 4 + c] = halves[k];
            (*expected)[p * 4 + (2 - c)] = bytes[k]; // RGBA in, BGRA out
        }
        pixels[p * 4 + 3] = 0x3C00;
    }
    return pixels;
}

// A real Wine device, the pass-through pipeline, a fake output and duplication, and a private
// profile folder for the files.
class ShotRobustnessTest : public testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_FALSE(profile_.path().empty());
        ASSERT_TRUE(CreateTestDevice(ctx_));
        ASSERT_TRUE(CreateTestPipeline(ctx_));
        output_ = new FakeOutput;
        ctx_.output = output_;
        ASSERT_TRUE(ShowForegroundWindow(L"Robust"));
    }
    void TearDown() override {
        ReleaseContext(ctx_);
        CoUninitialize();
    }

    struct Shot {
        bool ok;
        std::string out;
    };
    Shot Take() {
        LogCapture log;
        const bool ok = TakeShot(ctx_, false, false);
        return {ok, log.Take()};
    }

    ID3D11Texture2D* NewBgraImage(std::uint32_t w, std::uint32_t h,
                                  const std::vector<std::uint8_t>& bytes) {
        return CreateTestTexture(ctx_.device, w, h, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(),
                                 w * 4);
    }

    // Checks a duplication's books: every acquired frame given back once, nothing held.
    static void ExpectBalanced(FakeDuplication* dup, const char* what) {
        dup->CheckReturned();
        EXPECT_EQ(dup->releaseFrames, dup->framesAcquired) << what;
        EXPECT_FALSE(dup->FrameHeld()) << what;
        EXPECT_EQ(dup->faults, 0) << what;
        EXPECT_EQ(dup->ResourcesOutstanding(), 0) << what;
        EXPECT_EQ(dup->textureRefsLeaked, 0) << what;
    }

    std::wstring Zuno() const { return profile_.path() + L"\\Pictures\\ZUNO"; }

    TempFolder profile_;
    ScopedProfile env_{profile_.path()};
    FakeLeakGuard leaks_; // checks after the context is released in TearDown
    CaptureContext ctx_;
    FakeOutput* output_ = nullptr; // owned by ctx_
};

// --- re-creation failing, then recovering at the next shot ---

TEST_F(ShotRobustnessTest, FailedRecreationFailsOneShotAndTheNextShotRecovers) {
    struct Case {
        const char* what;
        HRESULT recreation;
        const char* message;
    };
    const Case cases[] = {
        {"output taken", E_ACCESSDENIED, "[x] 输出被独占（录屏 / 截图软件占着），关掉它们再试"},
        {"not available", DXGI_ERROR_NOT_CURRENTLY_AVAILABLE,
         "[x] 系统不允许复制该输出（可能是远程桌面 / 部分虚拟显卡）"},
        {"other error", E_OUTOFMEMORY, "[x] DuplicateOutput 失败 hr=0x8007000E"},
    };
    const std::uint32_t w = 6;
    const std::uint32_t h = 4;
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good shot first, so that an old image is held when the duplication is lost.
        const std::vector<std::uint8_t> before = BgraPattern(w, h, ++seed);
        ComTemp<ID3D11Texture2D> beforeImage(NewBgraImage(w, h, before));
        auto* lost = new FakeDuplication;
        lost->PushFrame(beforeImage.get());
        lost->PushResult(DXGI_ERROR_ACCESS_LOST);
        SafeRelease(ctx_.duplication);
        ctx_.duplication = lost;
        lost->AddRef(); // kept to read its books after the shot releases it
        const Shot first = Take();
        ASSERT_TRUE(first.ok) << first.out;
        const std::wstring firstFile = EchoedPath(first.out);
        ASSERT_FALSE(firstFile.empty());
        const std::vector<std::uint8_t> firstBytes = ReadFileBytes(firstFile);

        // Access lost, and the system refuses a new duplication: no file, no new folder entry.
        output_->QueueDuplicateOutputResult(c.recreation);
        const Shot failed = Take();
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.out,
                  std::string("[!] ACCESS_LOST，重建 duplication\n") + c.message + "\n");
        EXPECT_EQ(ctx_.duplication, nullptr);
        EXPECT_EQ(lost->RefCount(), 1u); // only the test's: the context let go of it
        ExpectBalanced(lost, c.what);
        lost->Release();
        EXPECT_EQ(ListFolder(Zuno()).size(), 1u);

        // The cause is gone: the next shot opens a duplication and stores its new image, not
        // the one held from before the loss.
        const std::vector<std::uint8_t> after = BgraPattern(w, h, ++seed);
        ComTemp<ID3D11Texture2D> afterImage(NewBgraImage(w, h, after));
        auto* fresh = new FakeDuplication;
        fresh->PushFrame(afterImage.get());
        output_->QueueDuplication(fresh);
        const Shot recovered = Take();
        ASSERT_TRUE(recovered.ok) << recovered.out;
        EXPECT_EQ(ctx_.duplication, fresh);
        const std::wstring file = EchoedPath(recovered.out);
        const DecodedPng png = DecodePng(file);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.bgra, after);
        ExpectBalanced(fresh, c.what);
        EXPECT_EQ(ReadFileBytes(firstFile), firstBytes); // the earlier shot is untouched
        EXPECT_EQ(ListFolder(Zuno()).size(), 2u);
        DeleteFileW(firstFile.c_str());
        DeleteFileW(file.c_str());
    }
}

TEST_F(ShotRobustnessTest, DuplicationLostAfterEveryRecreationGivesUpThenRecovers) {
    auto* dup = new FakeDuplication;
    dup->exhaustedResult = DXGI_ERROR_ACCESS_LOST;
    ctx_.duplication = dup;
    dup->AddRef(); // handed out again at every re-creation
    output_->RepeatDuplication(dup);
    dup->Observe(); // the test's own, to read its count at the end

    std::string expected;
    for (int i = 0; i < kMaxDuplicationRecreations; ++i) {
        expected += "[!] ACCESS_LOST，重建 duplication\n";
    }
    expected += "[x] duplication 反复丢失（已重建 " + std::to_string(kMaxDuplicationRecreations) +
                " 次），放弃本次截图\n";
    const Shot given = Take();
    EXPECT_FALSE(given.ok);
    EXPECT_EQ(given.out, expected);
    EXPECT_EQ(ctx_.duplication, nullptr);
    EXPECT_FALSE(IsDirectory(profile_.path() + L"\\Pictures"));
    output_->RepeatDuplication(nullptr);
    EXPECT_EQ(dup->RefCount(), 1u); // the test's own: no lost duplication is still held
    dup->Unobserve();

    const std::vector<std::uint8_t> bytes = BgraPattern(5, 3, 7);
    ComTemp<ID3D11Texture2D> image(NewBgraImage(5, 3, bytes));
    auto* fresh = new FakeDuplication;
    fresh->PushFrame(image.get());
    output_->QueueDuplication(fresh);
    const Shot recovered = Take();
    ASSERT_TRUE(recovered.ok) << recovered.out;
    const DecodedPng png = DecodePng(EchoedPath(recovered.out));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.bgra, bytes);
    ExpectBalanced(fresh, "fresh");
}

// --- 1,000 shots alternating between two sizes and two formats ---

TEST_F(ShotRobustnessTest, ThousandShotsAcrossSizesAndFormatsStayBalancedAndFlat) {
    struct Frame {
        std::uint32_t w;
        std::uint32_t h;
        DXGI_FORMAT format;
        std::vector<std::uint8_t> expected; // BGRA bytes of the stored image
        ID3D11Texture2D* texture = nullptr;
    };
    // Every shot differs from the one before in its format alone or in its size alone.
    std::vector<Frame> frames = {{16, 16, DXGI_FORMAT_B8G8R8A8_UNORM, {}},
                                 {16, 16, DXGI_FORMAT_R16G16B16A16_FLOAT, {}},
                                 {24, 8, DXGI_FORMAT_R16G16B16A16_FLOAT, {}},
                                 {24, 8, DXGI_FORMAT_B8G8R8A8_UNORM, {}}};
    auto* dup = new FakeDuplication;
    dup->loop = true;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Frame& f = frames[i];
        if (f.format == DXGI_FORMAT_B8G8R8A8_UNORM) {
            f.expected = BgraPattern(f.w, f.h, static_cast<int>(i));
            f.texture = NewBgraImage(f.w, f.h, f.expected);
        } else {
            const std::vector<std::uint16_t> halves =
                HalfPattern(f.w, f.h, static_cast<int>(i), &f.expected);
            f.texture = CreateTestTexture(ctx_.device, f.w, f.h, f.format, halves.data(), f.w * 8);
        }
        ASSERT_NE(f.texture, nullptr);
        dup->PushFrame(f.texture);
        f.texture->Release(); // the script holds it now
    }
    ctx_.duplication = dup;

    constexpr int kShots = 1000;
    constexpr int kSettled = 10;
    ULONG deviceRefs = 0;
    long long heap = 0;
    int live = 0;
    for (int shot = 0; shot < kShots; ++shot) {
        if (shot == kSettled) {
            CollectDeadFakes();
            deviceRefs = RefsOf(ctx_.device);
            heap = LiveHeapAllocations();
            live = LiveFakeCount();
        }
        const Frame& f = frames[shot % frames.size()];
        dup->ClearRecords();
        const Shot s = Take();
        const std::vector<std::string> lines = Lines(s.out);
        ASSERT_TRUE(s.ok) << shot << s.out;
        // The frame group follows every change, and the file has the new frame's size.
        ASSERT_EQ(lines.size(), 2u) << shot << s.out;
        ASSERT_EQ(lines[0], Rebuilt(f.w, f.h, static_cast<int>(f.format))) << shot;
        const std::wstring file = EchoedPath(s.out);
        const DecodedPng png = DecodePng(file);
        ASSERT_TRUE(png.ok) << shot;
        ASSERT_EQ(png.width, f.w) << shot;
        ASSERT_EQ(png.height, f.h) << shot;
        ASSERT_EQ(png.bgra, f.expected) << shot;
        ASSERT_EQ(dup->framesAcquired, 1) << shot;
        ASSERT_EQ(dup->releaseFrames, 1) << shot;
        ASSERT_EQ(dup->faults, 0) << shot;
        ASSERT_NE(DeleteFileW(file.c_str()), 0) << shot;
        ASSERT_TRUE(ListFolder(Zuno()).empty()) << shot; // no temporary file left either
    }
    CollectDeadFakes();
    // The device counts its live textures and views: the same five (and the pipeline) as
    // after shot 10, so no rebuild left an object behind.
    EXPECT_EQ(RefsOf(ctx_.device), deviceRefs);
    EXPECT_EQ(LiveHeapAllocations(), heap);
    EXPECT_EQ(LiveFakeCount(), live);
    ExpectBalanced(dup, "looping duplication");
}

// --- each of the five frame-object creations failing once ---

// Forwards everything to Wine's device, and fails one chosen CreateTexture2D,
// CreateShaderResourceView or CreateRenderTargetView call (counted from when it was armed).
class FailingDevice : public FakeCom<ID3D11Device> {
  public:
    enum class Call { None, Texture2D, ShaderResourceView, RenderTargetView };

    explicit FailingDevice(ID3D11Device* real) : FakeCom("FailingDevice"), real_(real) {
        real_->AddRef();
    }

    void FailOnce(Call call, int nth) {
        failCall_ = call;
        failAt_ = nth;
        seen_ = 0;
    }
    int textures = 0; // successful creations, by kind
    int srvs = 0;
    int rtvs = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11Device)) {
            AddRef();
            *object = static_cast<ID3D11Device*>(this);
            return S_OK;
        }
        return real_->QueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* d,
                                           const D3D11_SUBRESOURCE_DATA* i,
                                           ID3D11Buffer** o) override {
        return real_->CreateBuffer(d, i, o);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* d,
                                              const D3D11_SUBRESOURCE_DATA* i,
                                              ID3D11Texture1D** o) override {
        return real_->CreateTexture1D(d, i, o);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* d,
                                              const D3D11_SUBRESOURCE_DATA* i,
                                              ID3D11Texture2D** o) override {
        if (Fails(Call::Texture2D, o)) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = real_->CreateTexture2D(d, i, o);
        textures += SUCCEEDED(hr) ? 1 : 0;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* d,
                                              const D3D11_SUBRESOURCE_DATA* i,
                                              ID3D11Texture3D** o) override {
        return real_->CreateTexture3D(d, i, o);
    }
    HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* r,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* d,
                                                       ID3D11ShaderResourceView** o) override {
        if (Fails(Call::ShaderResourceView, o)) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = real_->CreateShaderResourceView(r, d, o);
        srvs += SUCCEEDED(hr) ? 1 : 0;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource* r,
                                                        const D3D11_UNORDERED_ACCESS_VIEW_DESC* d,
                                                        ID3D11UnorderedAccessView** o) override {
        return real_->CreateUnorderedAccessView(r, d, o);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* r,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* d,
                                                     ID3D11RenderTargetView** o) override {
        if (Fails(Call::RenderTargetView, o)) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = real_->CreateRenderTargetView(r, d, o);
        rtvs += SUCCEEDED(hr) ? 1 : 0;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource* r,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* d,
                                                     ID3D11DepthStencilView** o) override {
        return real_->CreateDepthStencilView(r, d, o);
    }
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* e, UINT n,
                                                const void* b, SIZE_T l,
                                                ID3D11InputLayout** o) override {
        return real_->CreateInputLayout(e, n, b, l, o);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* b, SIZE_T l, ID3D11ClassLinkage* c,
                                                 ID3D11VertexShader** o) override {
        return real_->CreateVertexShader(b, l, c, o);
    }
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void* b, SIZE_T l, ID3D11ClassLinkage* c,
                                                   ID3D11GeometryShader** o) override {
        return real_->CreateGeometryShader(b, l, c, o);
    }
    HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(
        const void* b, SIZE_T l, const D3D11_SO_DECLARATION_ENTRY* so, UINT n, const UINT* s,
        UINT ns, UINT rs, ID3D11ClassLinkage* c, ID3D11GeometryShader** o) override {
        return real_->CreateGeometryShaderWithStreamOutput(b, l, so, n, s, ns, rs, c, o);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* b, SIZE_T l, ID3D11ClassLinkage* c,
                                                ID3D11PixelShader** o) override {
        return real_->CreatePixelShader(b, l, c, o);
    }
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void* b, SIZE_T l, ID3D11ClassLinkage* c,
                                               ID3D11HullShader** o) override {
        return real_->CreateHullShader(b, l, c, o);
    }
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* b, SIZE_T l, ID3D11ClassLinkage* c,
                                                 ID3D11DomainShader** o) override {
        return real_->CreateDomainShader(b, l, c, o);
    }
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* b, SIZE_T l, ID3D11ClassLinkage* c,
                                                  ID3D11ComputeShader** o) override {
        return real_->CreateComputeShader(b, l, c, o);
    }
    HRESULT STDMETHODCALLTYPE CreateClassLinkage(ID3D11ClassLinkage** o) override {
        return real_->CreateClassLinkage(o);
    }
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* d,
                                               ID3D11BlendState** o) override {
        return real_->CreateBlendState(d, o);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* d,
                                                      ID3D11DepthStencilState** o) override {
        return real_->CreateDepthStencilState(d, o);
    }
    HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* d,
                                                    ID3D11RasterizerState** o) override {
        return real_->CreateRasterizerState(d, o);
    }
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* d,
                                                 ID3D11SamplerState** o) override {
        return real_->CreateSamplerState(d, o);
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* d, ID3D11Query** o) override {
        return real_->CreateQuery(d, o);
    }
    HRESULT STDMETHODCALLTYPE CreatePredicate(const D3D11_QUERY_DESC* d,
                                              ID3D11Predicate** o) override {
        return real_->CreatePredicate(d, o);
    }
    HRESULT STDMETHODCALLTYPE CreateCounter(const D3D11_COUNTER_DESC* d,
                                            ID3D11Counter** o) override {
        return real_->CreateCounter(d, o);
    }
    HRESULT STDMETHODCALLTYPE CreateDeferredContext(UINT f, ID3D11DeviceContext** o) override {
        return real_->CreateDeferredContext(f, o);
    }
    HRESULT STDMETHODCALLTYPE OpenSharedResource(HANDLE h, REFIID riid, void** o) override {
        return real_->OpenSharedResource(h, riid, o);
    }
    HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT f, UINT* s) override {
        return real_->CheckFormatSupport(f, s);
    }
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT f, UINT c,
                                                            UINT* n) override {
        return real_->CheckMultisampleQualityLevels(f, c, n);
    }
    void STDMETHODCALLTYPE CheckCounterInfo(D3D11_COUNTER_INFO* i) override {
        real_->CheckCounterInfo(i);
    }
    HRESULT STDMETHODCALLTYPE CheckCounter(const D3D11_COUNTER_DESC* d, D3D11_COUNTER_TYPE* t,
                                           UINT* a, LPSTR n, UINT* nl, LPSTR u, UINT* ul, LPSTR s,
                                           UINT* sl) override {
        return real_->CheckCounter(d, t, a, n, nl, u, ul, s, sl);
    }
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE f, void* d, UINT s) override {
        return real_->CheckFeatureSupport(f, d, s);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID g, UINT* s, void* d) override {
        return real_->GetPrivateData(g, s, d);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID g, UINT s, const void* d) override {
        return real_->SetPrivateData(g, s, d);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID g, const IUnknown* d) override {
        return real_->SetPrivateDataInterface(g, d);
    }
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override {
        return real_->GetFeatureLevel();
    }
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return real_->GetCreationFlags(); }
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override {
        return real_->GetDeviceRemovedReason();
    }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** o) override {
        real_->GetImmediateContext(o);
    }
    HRESULT STDMETHODCALLTYPE SetExceptionMode(UINT f) override {
        return real_->SetExceptionMode(f);
    }
    UINT STDMETHODCALLTYPE GetExceptionMode() override { return real_->GetExceptionMode(); }

  private:
    // True (with *out cleared) when this is the call chosen to fail.
    template <typename T> bool Fails(Call call, T** out) {
        if (call != failCall_ || ++seen_ != failAt_) {
            return false;
        }
        failCall_ = Call::None;
        if (out != nullptr) {
            *out = nullptr;
        }
        return true;
    }
    void OnFinalRelease() override { SafeRelease(real_); }

    ID3D11Device* real_;
    Call failCall_ = Call::None;
    int failAt_ = 0;
    int seen_ = 0;
};

TEST_F(ShotRobustnessTest, EachFrameObjectCreationFailingOnceIsRebuiltByTheNextShot) {
    struct Case {
        const char* what;
        FailingDevice::Call call;
        int nth;
        const char* message; // printed by the failed shot, if anything
    };
    // The order the group is built in: frame texture, its view, target, its view, staging.
    const Case cases[] = {
        {"frameTexture", FailingDevice::Call::Texture2D, 1, "[x] 建帧纹理失败 (6x5 fmt=87)\n"},
        {"frameSrv", FailingDevice::Call::ShaderResourceView, 1,
         "[x] SRV 失败（格式不支持采样）\n"},
        {"targetTexture", FailingDevice::Call::Texture2D, 2, ""},
        {"targetRtv", FailingDevice::Call::RenderTargetView, 1, ""},
        {"stagingTexture", FailingDevice::Call::Texture2D, 3, ""},
    };
    const std::vector<std::uint8_t> bytes = BgraPattern(6, 5, 3);
    ComTemp<ID3D11Texture2D> image(NewBgraImage(6, 5, bytes));
    ASSERT_TRUE(image);
    ComTemp<ID3D11Device> real(ctx_.device);
    real->AddRef();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder profile;
        ScopedProfile env(profile.path());
        // A fresh group for each case: the failure hits the first build of the frame group.
        SafeRelease(ctx_.frameTexture);
        SafeRelease(ctx_.frameSrv);
        SafeRelease(ctx_.targetTexture);
        SafeRelease(ctx_.targetRtv);
        SafeRelease(ctx_.stagingTexture);
        auto* device = new FailingDevice(real.get());
        SafeRelease(ctx_.device);
        ctx_.device = device;
        auto* dup = new FakeDuplication;
        dup->PushFrame(image.get()); // then nothing new: every later attempt times out
        SafeRelease(ctx_.duplication);
        ctx_.duplication = dup;
        dup->AddRef();
        // The last render pass left its target view bound; unbound, the device's count covers
        // exactly what the record holds.
        ctx_.context->OMSetRenderTargets(0, nullptr, nullptr);
        const ULONG baseRefs = RefsOf(real.get());

        device->FailOnce(c.call, c.nth);
        const Shot failed = Take();
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.out, c.message);
        EXPECT_FALSE(ctx_.hasFrame);
        EXPECT_TRUE(ListFolder(profile.path()).empty()); // no folder for a failed acquisition
        // Whatever the failed build kept is in the record; nothing else is alive.
        EXPECT_EQ(RefsOf(real.get()), baseRefs + FrameObjectsHeld(ctx_));
        ExpectBalanced(dup, c.what);

        // The same frame again: the group must not pass as ready, so it is built anew whole.
        const int textures = device->textures;
        const int srvs = device->srvs;
        const int rtvs = device->rtvs;
        dup->PushFrame(image.get());
        const Shot next = Take();
        ASSERT_TRUE(next.ok) << next.out;
        const std::vector<std::string> lines = Lines(next.out);
        ASSERT_EQ(lines.size(), 2u) << next.out;
        EXPECT_EQ(lines[0], Rebuilt(6, 5, 87));
        EXPECT_EQ(device->textures - textures, 3);
        EXPECT_EQ(device->srvs - srvs, 1);
        EXPECT_EQ(device->rtvs - rtvs, 1);
        EXPECT_EQ(FrameObjectsHeld(ctx_), 5);
        ctx_.context->OMSetRenderTargets(0, nullptr, nullptr);
        EXPECT_EQ(RefsOf(real.get()), baseRefs + 5);
        const std::wstring file = EchoedPath(next.out);
        const DecodedPng png = DecodePng(file);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.bgra, bytes);
        EXPECT_EQ(ListFolder(profile.path() + L"\\Pictures\\ZUNO").size(), 1u);
        ExpectBalanced(dup, c.what);
        dup->Release();
    }
    // Once the group is gone, the real device holds nothing of it.
    ctx_.context->OMSetRenderTargets(0, nullptr, nullptr);
    const ULONG held = RefsOf(real.get());
    const int objects = FrameObjectsHeld(ctx_);
    SafeRelease(ctx_.frameTexture);
    SafeRelease(ctx_.frameSrv);
    SafeRelease(ctx_.targetTexture);
    SafeRelease(ctx_.targetRtv);
    SafeRelease(ctx_.stagingTexture);
    EXPECT_EQ(RefsOf(real.get()), held - static_cast<ULONG>(objects));
}

} // namespace
