// The 8-bit shot's PNG writer: every step that fails says so in a line of its own.
#include "output/PngWriter.h"

#include "common/LogLine.h"
#include "output/OutputMessages.h"

namespace {

// Describes an 8-bit BGRA shot to WritePngFile as an image, a naming rule and a report callback,
// and logs one message per failed step. The fault state here is shared by the whole process: the
// testing functions arm it and WritePng passes the same object on, so a fault has to be armed
// before the write it is meant for.
PngWriteFaults faults;

// A new PngWriteStep needs a case here: with no default, an unlisted step returns without logging
// anything.
void Report(PngWriteStep step, unsigned int hr) {
    switch (step) {
    case PngWriteStep::Folder:
        LogLine(MSG_PNG_FOLDER_FAILED, hr);
        return;
    case PngWriteStep::TempFile:
        LogLine(MSG_PNG_TEMP_FILE_FAILED, hr);
        return;
    case PngWriteStep::Stream:
        LogLine(MSG_PNG_STREAM_FAILED, hr);
        return;
    case PngWriteStep::Encoder:
        LogLine(MSG_PNG_ENCODER_FAILED, hr);
        return;
    case PngWriteStep::Pixels:
        LogLine(MSG_PNG_PIXELS_FAILED, hr);
        return;
    case PngWriteStep::FileWrite:
        LogLine(MSG_PNG_FILE_WRITE_FAILED, hr);
        return;
    case PngWriteStep::Commit:
        LogLine(MSG_PNG_COMMIT_FAILED, hr);
        return;
    case PngWriteStep::Move:
        LogLine(MSG_PNG_MOVE_FAILED, hr);
        return;
    }
}

} // namespace

bool WritePng(const std::uint8_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
              std::uint32_t height, const std::wstring& path, std::wstring* writtenPath,
              const std::wstring& partnerSuffix, PngBuffers* buffers) {
    PngImage image;
    // Takes the caller's pointer without copying the rows, so the mapping must last until
    // WritePngFile returns.
    image.pixels = pixels;
    image.rowPitch = rowPitch;
    image.width = width;
    image.height = height;
    image.format = PngPixels::Bgra8;
    ShotNaming naming;
    naming.partnerSuffix = partnerSuffix;
    PngWriteReport report;
    report.checkFolder = true;
    report.report = Report;
    return WritePngFile(image, {}, path, naming, report, faults, writtenPath, buffers);
}

void FailNextPngStepForTesting(PngWriteStep step, std::int32_t hresult) {
    faults.Arm(step, hresult);
}

void FailNextPngCommitForTesting(std::int32_t hresult) {
    FailNextPngStepForTesting(PngWriteStep::Commit, hresult);
}
