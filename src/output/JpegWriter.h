// Writing a shot as a JPEG file, with its gain map when it has one: the encoding in memory, a
// temporary file beside the target, the move into the first free name, one line for a failed step.
#pragma once

#include <cstdint>
#include <string>

#include "output/GainMap.h"
#include "output/JpegEncode.h"

enum class JpegWriteStep {
    Folder,    // the target's folder is missing or is not a folder
    TempFile,  // the folder takes no new file
    Memory,    // no memory for the encoder or the encoded file
    Pixels,    // the pixels cannot be encoded (no rows, a pitch shorter than a row, ...)
    Encoder,   // libjpeg-turbo stopped with an error of its own
    FileWrite, // writing the encoded bytes and flushing them
    Move,      // the move into the finished name
};
inline constexpr int kJpegWriteSteps = static_cast<int>(JpegWriteStep::Move) + 1;

// Encodes the BGRA base image (and map behind it, when not null) at quality into a temporary
// file beside path and moves it into the first free numbered form of path ("_2", "_3" before
// ".jpg"), taking a number only while the partner name with partnerSuffix is free too. True when
// the file is complete under its name (in writtenPath, if given). Otherwise one line names the
// failed step, unless the write was abandoned (AbandonShotWrites), and no file is left behind.
bool WriteJpeg(const JpegImage& base, const GainMap* map, int quality, const std::wstring& path,
               std::wstring* writtenPath = nullptr, const std::wstring& partnerSuffix = {});

// For tests: in the next WriteJpeg, step fails with this HRESULT.
void FailNextJpegStepForTesting(JpegWriteStep step, std::int32_t hresult);
