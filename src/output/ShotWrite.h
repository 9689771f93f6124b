// The file side of a shot: encoding and writing what the capture handed over.
#pragma once

#include <cstdint>
#include <string>

#include "output/PngEncode.h"
#include "output/ShotJob.h"

// What a writer keeps from one shot to the next, so that its shots reuse the same pages: each
// file format's encoder buffers. Let go when the writer has no shot left to write.
struct ShotWriteBuffers {
    PngBuffers png;
    std::uint64_t HeldBytes() const { return png.HeldBytes(); }
    void Release() { png.Release(); }
};

// The most a shot's write holds beside the shot's pixels: its PNG files are written one after the
// other in the same buffers, so the largest file's encoder counts; with jpeg the JPEG writer's own
// room (JpegWriteBytes) beside the original's, and with clip the clipboard's copies
// (ShotClipBytes) on top.
std::uint64_t ShotWriteBytes(std::uint32_t width, std::uint32_t height, bool original, bool clip,
                             bool jpeg = false);

// What putting a written 8-bit shot on the clipboard holds: the file read back and the pixels
// as a DIB, each with its global copy.
std::uint64_t ShotClipBytes(std::uint32_t width, std::uint32_t height);

// What the queue counts for a shot: its pixels and what its write holds.
std::uint64_t ShotHeldBytes(const ShotJob& job);

// Writes the 8-bit PNG, echoes its path, prints the statistics when asked and writes the HDR
// original beside it, on any thread that has entered a COM apartment. True when the PNG was
// written and, when an original was made, the original too; a failed write prints its reason and
// leaves no file. With job.clip the written PNG also goes on the clipboard, which never changes
// the result; a failed write asks job.playSound for the error sound. buffers, when given, are the
// writer's own: first fitted to what ShotWriteBytes counted for this shot, then used.
// An original abandoned by a stop after the PNG was written leaves the shot
// written, with a line naming the original as not written.
bool WriteShot(const ShotJob& job, ShotWriteBuffers* buffers = nullptr);

// The suffix of the file to be written beside the shot's PNG under its number, or empty: a shot
// with an original takes only a number whose original name is free too.
std::wstring ShotPartnerSuffix(const ShotJob& job);
