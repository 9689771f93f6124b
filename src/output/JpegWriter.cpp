// The JPEG shot writer: the whole file is encoded in memory (a few megabytes at 4K), then written
// through the temporary file that stays open to its rename.
#include "output/JpegWriter.h"

#include <windows.h>

#include <vector>

#include "common/LogLine.h"
#include "output/OutputMessages.h"
#include "output/ShotFile.h"
#include "output/UltraHdr.h"

namespace {

ShotStepFaults<JpegWriteStep, kJpegWriteSteps> faults;

void Report(JpegWriteStep step, unsigned int hr) {
    switch (step) {
    case JpegWriteStep::Folder:
        LogLine(MSG_JPEG_FOLDER_FAILED, hr);
        return;
    case JpegWriteStep::TempFile:
        LogLine(MSG_JPEG_TEMP_FILE_FAILED, hr);
        return;
    case JpegWriteStep::Memory:
        LogLine(MSG_JPEG_MEMORY_FAILED, hr);
        return;
    case JpegWriteStep::Pixels:
        LogLine(MSG_JPEG_PIXELS_FAILED, hr);
        return;
    case JpegWriteStep::Encoder:
        LogLine(MSG_JPEG_ENCODER_FAILED, hr);
        return;
    case JpegWriteStep::FileWrite:
        LogLine(MSG_JPEG_FILE_WRITE_FAILED, hr);
        return;
    case JpegWriteStep::Move:
        LogLine(MSG_JPEG_MOVE_FAILED, hr);
        return;
    }
}

HRESULT EncodeFailure(JpegEncodeResult result, JpegWriteStep* step) {
    switch (result) {
    case JpegEncodeResult::Ok:
        return S_OK;
    case JpegEncodeResult::Refused:
        *step = JpegWriteStep::Pixels;
        return E_INVALIDARG;
    case JpegEncodeResult::NoMemory:
        *step = JpegWriteStep::Memory;
        return E_OUTOFMEMORY;
    case JpegEncodeResult::Abandoned:
        *step = JpegWriteStep::Pixels;
        return E_ABORT;
    case JpegEncodeResult::Encoder:
        break;
    }
    *step = JpegWriteStep::Encoder;
    return E_FAIL;
}

} // namespace

bool WriteJpeg(const JpegImage& base, const GainMap* map, int quality, const std::wstring& path,
               std::wstring* writtenPath, const std::wstring& partnerSuffix) {
    JpegWriteStep step = JpegWriteStep::Folder;
    HRESULT hr = faults.Take(step, CheckShotTargetFolder(path));
    // The temporary file comes first: a folder that takes no file costs no encoding.
    ShotTempFile temp;
    if (SUCCEEDED(hr)) {
        step = JpegWriteStep::TempFile;
        hr = faults.Take(step, S_OK);
        if (SUCCEEDED(hr)) {
            hr = temp.Create(path);
        }
    }
    std::vector<std::uint8_t> file;
    if (SUCCEEDED(hr)) {
        step = JpegWriteStep::Memory;
        hr = faults.Take(step, S_OK);
    }
    if (SUCCEEDED(hr)) {
        UltraHdrSettings settings;
        settings.quality = quality;
        settings.keepGoing = [] { return ContinueShotWrite(); };
        hr = EncodeFailure(EncodeShotJpeg(base, map, settings, file), &step);
    }
    if (SUCCEEDED(hr)) {
        step = JpegWriteStep::FileWrite;
        hr =
            ContinueShotWrite() ? WriteShotBytes(temp.handle(), file.data(), file.size()) : E_ABORT;
        hr = faults.Take(step, hr);
        // A write the system held back reports its failure here, as a close would; a stopped
        // write skips the flush and leaves no temporary.
        if (SUCCEEDED(hr)) {
            hr = temp.Flush();
        }
    }
    file = {};
    std::wstring finalPath;
    if (SUCCEEDED(hr)) {
        step = JpegWriteStep::Move;
        hr = faults.Take(step, S_OK);
        if (SUCCEEDED(hr)) {
            ShotNaming naming;
            naming.partnerSuffix = partnerSuffix;
            hr = temp.MoveIntoFreeName(path, naming, &finalPath);
        }
    }
    if (FAILED(hr)) {
        // An abandoned write is named by whoever abandoned it.
        if (hr != E_ABORT) {
            Report(step, static_cast<unsigned int>(hr));
        }
        return false;
    }
    if (writtenPath != nullptr) {
        *writtenPath = finalPath;
    }
    return true;
}

void FailNextJpegStepForTesting(JpegWriteStep step, std::int32_t hresult) {
    faults.Arm(step, hresult);
}
