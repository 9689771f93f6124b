// The D3DCompile stand-in of the tone-map tests. Defining D3DCompile here takes precedence over
// the import library, so the code under test calls it unchanged.
#include "tonemap/CompilerSpy.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace {

// Forwards D3DCompile calls to the system compiler and, while a CompilerSpy exists, notes what was
// passed and lets that spy swap the source or withhold the messages. The spy's constructor and
// destructor set and clear gActive, which is read on each call; without a spy, calls are still
// forwarded and their buffers still counted. Buffers go back wrapped in CountedBlob, whose
// constructor and last Release move gLiveBlobs. That count belongs to the program, not to one spy.
CompilerSpy* gActive = nullptr;
std::atomic<int> gLiveBlobs{0};

// Delegates to the real buffer; counts itself so a missing Release shows up.
class CountedBlob final : public ID3DBlob {
  public:
    // Takes over the caller's reference to inner without an AddRef; refs_ starts at 1 for whoever
    // receives the wrapper.
    explicit CountedBlob(ID3DBlob* inner) : inner_(inner) { ++gLiveBlobs; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D10Blob)) {
            *out = static_cast<ID3DBlob*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because refs_ is gone after delete this.
        const ULONG left = --refs_;
        if (left == 0) {
            inner_->Release();
            --gLiveBlobs;
            delete this;
        }
        return left;
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return inner_->GetBufferPointer(); }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return inner_->GetBufferSize(); }

  private:
    ~CountedBlob() = default;
    ID3DBlob* inner_;
    ULONG refs_ = 1;
};

// Looked up by name in the DLL, since a plain call to D3DCompile would land in the replacement
// below and recurse. The static keeps the first result, null included.
pD3DCompile RealCompile() {
    static pD3DCompile real = reinterpret_cast<pD3DCompile>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("d3dcompiler_47.dll"), "D3DCompile")));
    return real;
}

} // namespace

CompilerSpy::CompilerSpy() {
    gActive = this;
}
CompilerSpy::~CompilerSpy() {
    gActive = nullptr;
}
int CompilerSpy::LiveBlobs() {
    return gLiveBlobs.load();
}

HRESULT WINAPI D3DCompile(const void* data, SIZE_T dataSize, const char* filename,
                          const D3D_SHADER_MACRO* defines, ID3DInclude* include,
                          const char* entrypoint, const char* target, UINT sflags, UINT eflags,
                          ID3DBlob** shader, ID3DBlob** errorMessages) {
    const pD3DCompile real = RealCompile();
    if (real == nullptr) {
        return E_FAIL;
    }
    CompilerSpy* spy = gActive;
    const void* source = data;
    SIZE_T sourceSize = dataSize;
    if (spy != nullptr && spy->substitute != nullptr) {
        source = spy->substitute;
        sourceSize = std::strlen(spy->substitute);
    }
    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    const HRESULT hr = real(source, sourceSize, filename, defines, include, entrypoint, target,
                            sflags, eflags, &code, &messages);
    CompileCall call;
    // The caller's own pointer and size, even when substitute was compiled instead.
    call.data = data;
    call.size = dataSize;
    call.sourceName = filename != nullptr ? filename : "";
    call.hasDefines = defines != nullptr;
    call.hasInclude = include != nullptr;
    call.entry = entrypoint != nullptr ? entrypoint : "";
    call.target = target != nullptr ? target : "";
    call.flags1 = sflags;
    call.flags2 = eflags;
    // Dropped before the copy below, so the recorded call has empty messages too, while hr keeps
    // the compiler's result.
    if (messages != nullptr && spy != nullptr && spy->dropMessages) {
        messages->Release();
        messages = nullptr;
    }
    if (messages != nullptr) {
        call.messages.assign(static_cast<const char*>(messages->GetBufferPointer()),
                             messages->GetBufferSize());
        // The buffer's own terminator is not part of the text.
        while (!call.messages.empty() && call.messages.back() == '\0') {
            call.messages.pop_back();
        }
    }
    if (spy != nullptr) {
        spy->calls.push_back(call);
    }
    if (shader != nullptr) {
        *shader = code != nullptr ? new CountedBlob(code) : nullptr;
    } else if (code != nullptr) {
        // Nobody takes this buffer, so it is released here; gLiveBlobs counts wrapped ones only
        // and would not show the leak.
        code->Release();
    }
    if (errorMessages != nullptr) {
        *errorMessages = messages != nullptr ? new CountedBlob(messages) : nullptr;
    } else if (messages != nullptr) {
        messages->Release();
    }
    return hr;
}
