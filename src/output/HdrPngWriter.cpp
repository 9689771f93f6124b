// HDR PNG writer. WIC encodes the 16-bit image into memory, because it cannot write cICP, mDCV or
// cLLI; the encoded chunks then go to a temporary file beside the target with those behind IHDR
// and the encoder's own colour chunks left out, and the file is moved into its name, so it
// appears whole or not at all.
#include "output/HdrPngWriter.h"

#include <windows.h>
#include <wincodec.h>

#include <new>
#include <utility>
#include <vector>

#include "common/LogLine.h"
#include "common/ComRelease.h"
#include "output/MemoryStream.h"
#include "output/OutputMessages.h"
#include "output/PngChunks.h"
#include "output/ShotFile.h"
#include "output/WicPng.h"

namespace {

// WriteFile takes at most a DWORD per call; stay well below it.
constexpr std::size_t kMaxWritePart = std::size_t(1) << 30;

struct StepFailure {
    bool armed = false;
    HRESULT hr = S_OK;
};
// One for each HdrPngStep, the last being FileWrite.
StepFailure nextStepFailures[static_cast<int>(HdrPngStep::FileWrite) + 1];
std::function<void(std::vector<std::uint8_t>&)> encoderOutputEdit;

// The failure a test asked for at step, once; otherwise hr as the step gave it.
HRESULT TakeStepFailure(HdrPngStep step, HRESULT hr) {
    StepFailure& failure = nextStepFailures[static_cast<int>(step)];
    if (!failure.armed) {
        return hr;
    }
    failure.armed = false;
    return failure.hr;
}

Chromaticity ToChromaticity(const float (&xy)[2]) {
    return {xy[0], xy[1]};
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& chunk) {
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// cICP first, then mDCV when the display's colour volume is known and makes sense, then cLLI.
std::vector<std::uint8_t> HdrChunks(const HdrImageInfo& info) {
    std::vector<std::uint8_t> chunks = MakePqCicpChunk();
    const Chromaticity red = ToChromaticity(info.redPrimary);
    const Chromaticity green = ToChromaticity(info.greenPrimary);
    const Chromaticity blue = ToChromaticity(info.bluePrimary);
    const Chromaticity white = ToChromaticity(info.whitePoint);
    if (info.displayKnown &&
        IsPlausibleColourVolume(red, green, blue, white, info.maxLuminance, info.minLuminance)) {
        Append(chunks,
               MakeMdcvChunk(red, green, blue, white, info.maxLuminance, info.minLuminance));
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

// Writes the kept spans of encoded to file, with chunks inserted behind its IHDR (the end of the
// first span). The encoded bytes are written in place and never copied.
HRESULT WriteWithChunks(const std::vector<std::uint8_t>& encoded, const std::vector<PngSpan>& spans,
                        HANDLE file, const std::vector<std::uint8_t>& chunks) {
    HRESULT hr = WriteAll(file, encoded.data(), spans[0].size);
    if (SUCCEEDED(hr)) {
        hr = WriteAll(file, chunks.data(), chunks.size());
    }
    if (SUCCEEDED(hr)) {
        hr = TakeStepFailure(HdrPngStep::FileWrite, hr);
    }
    for (std::size_t i = 1; i < spans.size() && SUCCEEDED(hr); ++i) {
        hr = WriteAll(file, encoded.data() + spans[i].offset, spans[i].size);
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
    // The temporary file comes first: a folder that takes no file costs no encoding.
    HRESULT hr = temp.Create(path);
    if (FAILED(hr)) {
        // An abandoned write is named by whoever abandoned it.
        if (hr != E_ABORT) {
            LogLine(MSG_HDR_TEMP_FILE_FAILED, static_cast<unsigned int>(hr));
        }
        return false;
    }
    if (FAILED(TakeStepFailure(HdrPngStep::MemoryStream, S_OK))) {
        encoded.reset();
    }
    if (!encoded) {
        LogLine(MSG_HDR_STREAM_FAILED);
        return false;
    }
    hr = TakeStepFailure(HdrPngStep::Encoder,
                         StartPngFrame(factory.get(), encoded.get(), encoder, frame));
    if (FAILED(hr)) {
        LogLine(MSG_HDR_ENCODER_FAILED, static_cast<unsigned int>(hr));
        return false;
    }

    // Not examined: the size is taken as it is, and any problem shows in WritePixels.
    (void)frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat64bppRGBA;
    hr = frame->SetPixelFormat(&format);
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
        std::vector<std::uint8_t> edited;
        const std::vector<std::uint8_t>* bytes = &encoded->bytes();
        if (encoderOutputEdit) {
            edited = *bytes;
            encoderOutputEdit(edited);
            bytes = &edited;
        }
        const std::vector<PngSpan> spans =
            PngSpansWithoutColourChunks(bytes->data(), bytes->size());
        if (spans.empty()) {
            LogLine(MSG_HDR_ENCODED_MALFORMED);
            return false;
        }
        hr = WriteWithChunks(*bytes, spans, temp.handle(), HdrChunks(info));
    }
    encoded.reset();

    ShotNaming naming;
    naming.exact = true;
    return FinishPngFile(hr, temp, path, naming, writtenPath);
}

void FailNextHdrPngStepForTesting(HdrPngStep step, std::int32_t hresult) {
    nextStepFailures[static_cast<int>(step)] = {true, hresult};
}

void SetHdrPngEncoderOutputEditForTesting(std::function<void(std::vector<std::uint8_t>&)> edit) {
    encoderOutputEdit = std::move(edit);
}
