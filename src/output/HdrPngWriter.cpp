// The HDR original's PNG writer: the HDR chunks behind IHDR, the failure lines of the original.
#include "output/HdrPngWriter.h"

#include <vector>

#include "common/LogLine.h"
#include "output/OutputMessages.h"
#include "output/PngChunks.h"

namespace {

PngWriteFaults faults;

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

// The original's lines; the steps of the file itself share the shot's "写 PNG 失败" line.
void Report(PngWriteStep step, unsigned int hr) {
    switch (step) {
    case PngWriteStep::Folder:
    case PngWriteStep::TempFile:
        LogLine(MSG_HDR_TEMP_FILE_FAILED, hr);
        return;
    case PngWriteStep::Stream:
        LogLine(MSG_HDR_STREAM_FAILED);
        return;
    case PngWriteStep::Encoder:
        LogLine(MSG_HDR_ENCODER_FAILED, hr);
        return;
    case PngWriteStep::Pixels:
    case PngWriteStep::FileWrite:
    case PngWriteStep::Commit:
    case PngWriteStep::Move:
        LogLine(MSG_PNG_WRITE_FAILED, hr);
        return;
    }
}

} // namespace

bool WriteHdrPng(const std::uint16_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
                 std::uint32_t height, const std::wstring& path, const HdrImageInfo& info,
                 std::wstring* writtenPath, PngBuffers* buffers) {
    PngImage image;
    image.pixels = reinterpret_cast<const std::uint8_t*>(pixels);
    image.rowPitch = rowPitch;
    image.width = width;
    image.height = height;
    image.format = PngPixels::Rgba16;
    ShotNaming naming;
    naming.exact = true;
    PngWriteReport report;
    report.report = Report;
    return WritePngFile(image, HdrChunks(info), path, naming, report, faults, writtenPath, buffers);
}

void FailNextHdrPngStepForTesting(PngWriteStep step, std::int32_t hresult) {
    faults.Arm(step, hresult);
}
