// Writing a PNG file for both shot writers: the encoding, a temporary file beside the target, the
// move into the finished name, and one line for whichever step fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/PngEncode.h"
#include "output/ShotFile.h"

// The steps of a write, in their order.
enum class PngWriteStep {
    Folder,    // the target's folder is missing or is not a folder
    TempFile,  // the folder takes no new file
    Stream,    // no memory for the filtered rows and the compressed stream
    Encoder,   // libdeflate's compressor does not start
    Pixels,    // the pixels cannot be encoded (no rows, a pitch shorter than a row, ...)
    FileWrite, // writing the file, once its signature, IHDR and the added chunks are in it
    Commit,    // the file's last chunk and its closing
    Move,      // the move into the finished name
};
inline constexpr int kPngWriteSteps = static_cast<int>(PngWriteStep::Move) + 1;

// How a writer names its failures: report prints the line of the step that failed, with its
// HRESULT where the line has one. Without checkFolder, a missing folder is the temporary file's
// failure.
struct PngWriteReport {
    bool checkFolder = false;
    void (*report)(PngWriteStep step, unsigned int hr) = nullptr;
};

// The test doubles of one writer: a step that fails once with a given HRESULT.
using PngWriteFaults = ShotStepFaults<PngWriteStep, kPngWriteSteps>;

// Encodes image with extraChunks behind IHDR into a temporary file beside path and moves it into
// its name as naming says. True when the file is complete under its name (given to writtenPath,
// if given). Otherwise report names the failed step, unless the write was abandoned
// (AbandonShotWrites; whoever abandoned it says so), and no file is left behind.
// Asks ContinueShotWrite between bands of rows. The encoding works in buffers, the writer's own
// kept from shot to shot, or, without them, its own for this file only.
bool WritePngFile(const PngImage& image, const std::vector<std::uint8_t>& extraChunks,
                  const std::wstring& path, const ShotNaming& naming, const PngWriteReport& report,
                  PngWriteFaults& faults, std::wstring* writtenPath, PngBuffers* buffers);
