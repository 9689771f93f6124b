// PNG writer: WIC encodes into a temporary file beside the target, which is then moved into the
// first free name. So a finished file appears whole or not at all, and none is ever replaced.
#include "output/PngWriter.h"

#include <windows.h>
#include <wincodec.h>

#include "common/ComRelease.h"
#include "output/ShotFile.h"
#include "output/WicPng.h"

namespace {

HRESULT nextCommitFailure = S_OK;

} // namespace

bool WritePng(const std::uint8_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
              std::uint32_t height, const std::wstring& path, std::wstring* writtenPath,
              const std::wstring& partnerSuffix) {
    // Declared before the WIC objects so that its clean-up runs after them, once the file is
    // closed.
    ShotTempFile temp;

    ComTemp<IWICImagingFactory> factory;
    ComTemp<IWICStream> stream;
    ComTemp<IWICBitmapEncoder> encoder;
    ComTemp<IWICBitmapFrameEncode> frame;

    if (!CreateWicFactory(factory)) {
        return false;
    }
    // Set-up failures, a missing or read-only folder among them, end the write without a message.
    if (FAILED(factory->CreateStream(stream.put()))) {
        return false;
    }
    if (FAILED(temp.Create(path))) {
        return false;
    }
    // The stream opens the file again by name.
    temp.Close();
    if (FAILED(stream->InitializeFromFilename(temp.path().c_str(), GENERIC_WRITE))) {
        return false;
    }
    if (FAILED(StartPngFrame(factory.get(), stream.get(), encoder, frame))) {
        return false;
    }

    // Not examined: the PNG encoder takes this size and format as they are, and any problem
    // shows in WritePixels.
    (void)frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    (void)frame->SetPixelFormat(&format);

    // Straight from the caller's memory: the writer keeps no copy of the image.
    HRESULT hr = WritePixelBands(frame.get(), pixels, rowPitch, height);
    if (SUCCEEDED(hr)) {
        hr = frame->Commit();
    }
    if (SUCCEEDED(hr)) {
        if (FAILED(nextCommitFailure)) {
            hr = nextCommitFailure;
            nextCommitFailure = S_OK;
        } else {
            hr = encoder->Commit();
        }
    }

    // The stream holds the file open; it must be closed before the file is moved or removed.
    frame.reset();
    encoder.reset();
    stream.reset();
    factory.reset();

    ShotNaming naming;
    naming.partnerSuffix = partnerSuffix;
    return FinishPngFile(hr, temp, path, naming, writtenPath);
}

void FailNextPngCommitForTesting(std::int32_t hresult) {
    nextCommitFailure = hresult;
}
