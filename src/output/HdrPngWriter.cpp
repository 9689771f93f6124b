// HDR PNG writer. WIC encodes the 16-bit image into memory, because it cannot write cICP, mDCV or
// cLLI; the encoded bytes then go to a temporary file beside the target with those chunks behind
// IHDR, and the file is moved into the first free name, so it appears whole or not at all.
#include "output/HdrPngWriter.h"

#include <windows.h>
#include <wincodec.h>

#include <new>
#include <vector>

#include "common/ComRelease.h"
#include "output/MemoryStream.h"
#include "output/PngChunks.h"
#include "output/ShotFile.h"
#include "output/WicPng.h"

namespace {

// WriteFile takes at most a DWORD per call; stay well below it.
constexpr std::size_t kMaxWritePart = std::size_t(1) << 30;

HRESULT nextFileWriteFailure = S_OK;

Chromaticity ToChromaticity(const float (&xy)[2]) {
    return {xy[0], xy[1]};
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& chunk) {
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// cICP first, then mDCV when the display's colour volume is known, then cLLI.
std::vector<std::uint8_t> HdrChunks(const HdrImageInfo& info) {
    std::vector<std::uint8_t> chunks = MakePqCicpChunk();
    if (info.displayKnown && info.maxLuminance > 0.0f) {
        Append(chunks,
               MakeMdcvChunk(ToChromaticity(info.redPrimary), ToChromaticity(info.greenPrimary),
                             ToChromaticity(info.bluePrimary), ToChromaticity(info.whitePoint),
                             info.maxLuminance, info.minLuminance));
    }
    Append(chunks, MakeClliChunk(info.maxCllNits, info.maxFallNits));
    return chunks;
}

HRESULT WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(size < kMaxWritePart ? size : kMaxWritePart);
        DWORD written = 0;
        if (WriteFile(file, data, part, &written, nullptr) == 0) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        if (written == 0) {
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        }
        data += written;
        size -= written;
    }
    return S_OK;
}

// Writes the PNG in encoded to file, with chunks inserted behind its IHDR. The encoded bytes are
// written in place, in two parts around the chunks, and never copied.
HRESULT WriteWithChunks(const std::vector<std::uint8_t>& encoded, HANDLE file,
                        const std::vector<std::uint8_t>& chunks) {
    const std::size_t split = PngChunkInsertionPoint(encoded.data(), encoded.size());
    if (split == 0) {
        return WINCODEC_ERR_BADHEADER;
    }
    HRESULT hr = WriteAll(file, encoded.data(), split);
    if (SUCCEEDED(hr)) {
        hr = WriteAll(file, chunks.data(), chunks.size());
    }
    if (SUCCEEDED(hr) && FAILED(nextFileWriteFailure)) {
        hr = nextFileWriteFailure;
        nextFileWriteFailure = S_OK;
    }
    if (SUCCEEDED(hr)) {
        hr = WriteAll(file, encoded.data() + split, encoded.size() - split);
    }
    return hr;
}

} // namespace

bool WriteHdrPng(const std::uint16_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
                 std::uint32_t height, const std::wstring& path, const HdrImageInfo& info,
                 std::wstring* writtenPath) {
    // Declared before the WIC objects so that its clean-up runs after them.
    ShotTempFile temp;

    ComTemp<IWICImagingFactory> factory;
    // Not a stream on an HGLOBAL: Wine's grows by each write's size, and a 4K encode into it took
    // 28 s instead of the encoder's 3.5 s. This one grows geometrically.
    ComTemp<MemoryStream> encoded(new (std::nothrow) MemoryStream);
    ComTemp<IWICBitmapEncoder> encoder;
    ComTemp<IWICBitmapFrameEncode> frame;

    if (!CreateWicFactory(factory)) {
        return false;
    }
    // Set-up failures, a missing or read-only folder among them, end the write without a message.
    // The temporary file comes first: a folder that takes no file costs no encoding.
    if (!temp.Create(path)) {
        return false;
    }
    if (!encoded) {
        return false;
    }
    if (!StartPngFrame(factory.get(), encoded.get(), encoder, frame)) {
        return false;
    }

    // Not examined: the size is taken as it is, and any problem shows in WritePixels.
    (void)frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat64bppRGBA;
    HRESULT hr = frame->SetPixelFormat(&format);
    // An encoder that offered another format would misread the pixels.
    if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat64bppRGBA)) {
        hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    // Straight from the caller's memory: the writer keeps no copy of the image.
    if (SUCCEEDED(hr)) {
        hr = WritePixelBands(frame.get(), reinterpret_cast<const BYTE*>(pixels), rowPitch, height);
    }
    if (SUCCEEDED(hr)) {
        hr = frame->Commit();
    }
    if (SUCCEEDED(hr)) {
        hr = encoder->Commit();
    }
    frame.reset();
    encoder.reset();
    factory.reset();

    if (SUCCEEDED(hr)) {
        hr = WriteWithChunks(encoded->bytes(), temp.handle(), HdrChunks(info));
    }
    encoded.reset();

    return FinishPngFile(hr, temp, path, writtenPath);
}

void FailNextHdrPngFileWriteForTesting(std::int32_t hresult) {
    nextFileWriteFailure = hresult;
}
