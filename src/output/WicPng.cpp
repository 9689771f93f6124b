// Factory and encoder set-up for the PNG writers, and the end of a write.
#include "output/WicPng.h"

#include "common/LogLine.h"
#include "output/OutputMessages.h"

namespace {

// Carries a PNG write through WIC: a factory is obtained, an encoder and its frame are set up on a
// stream, rows go in by bands, and the resulting HRESULT decides whether the temporary file gets
// its final name. This per-thread pointer lets CreateWicFactory find the factory a
// ThreadWicFactory holds; it owns no reference itself.
thread_local IWICImagingFactory* threadFactory = nullptr;

HRESULT NewWicFactory(void** factory) {
    return CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IWICImagingFactory, factory);
}

} // namespace

ThreadWicFactory::ThreadWicFactory() {
    if (SUCCEEDED(NewWicFactory(reinterpret_cast<void**>(&factory_)))) {
        threadFactory = factory_;
    }
}

// Must run on the constructing thread, since the pointer it clears is that thread's own.
ThreadWicFactory::~ThreadWicFactory() {
    threadFactory = nullptr;
    SafeRelease(factory_);
}

bool CreateWicFactory(ComTemp<IWICImagingFactory>& factory) {
    if (threadFactory != nullptr) {
        // The caller gets a reference of its own, so releasing it leaves the thread's factory
        // alive.
        threadFactory->AddRef();
        *factory.put() = threadFactory;
        return true;
    }
    if (FAILED(NewWicFactory(factory.putVoid()))) {
        LogLine(MSG_WIC_CREATE_FAILED);
        return false;
    }
    return true;
}

HRESULT StartPngFrame(IWICImagingFactory* factory, IStream* stream,
                      ComTemp<IWICBitmapEncoder>& encoder, ComTemp<IWICBitmapFrameEncode>& frame) {
    HRESULT hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
    if (SUCCEEDED(hr)) {
        // The encoder needs its stream before it can create a frame; committing both is left to
        // the caller.
        hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    }
    if (SUCCEEDED(hr)) {
        hr = encoder->CreateNewFrame(frame.put(), nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = frame->Initialize(nullptr);
    }
    return hr;
}

HRESULT WritePixelBands(IWICBitmapFrameEncode* frame, const BYTE* pixels, UINT rowPitch,
                        UINT height) {
    // Small enough that an abandoned 4K shot stops within a few milliseconds, large enough that
    // the calls cost nothing beside the encoding.
    constexpr UINT kBandRows = 64;
    for (UINT row = 0; row < height; row += kBandRows) {
        if (!ContinueShotWrite()) {
            return E_ABORT;
        }
        // The last band takes what remains: 150 rows go as 64, 64 and 22.
        const UINT rows = height - row < kBandRows ? height - row : kBandRows;
        const HRESULT hr =
            frame->WritePixels(rows, rowPitch, rowPitch * rows,
                               const_cast<BYTE*>(pixels) + std::size_t(row) * rowPitch);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

bool FinishPngFile(HRESULT hr, ShotTempFile& temp, const std::wstring& path,
                   const ShotNaming& naming, std::wstring* writtenPath) {
    std::wstring finalPath;
    if (SUCCEEDED(hr)) {
        hr = temp.MoveIntoFreeName(path, naming, &finalPath);
    }
    // Catches earlier failures, E_ABORT included, and a failed move alike; writtenPath then stays
    // untouched.
    if (FAILED(hr)) {
        LogLine(MSG_PNG_WRITE_FAILED, static_cast<unsigned int>(hr));
        return false;
    }
    if (writtenPath != nullptr) {
        *writtenPath = finalPath;
    }
    return true;
}
