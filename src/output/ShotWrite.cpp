// The file side of a shot: the 8-bit PNG, its echo and statistics, and the HDR original.
#include "output/ShotWrite.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/LogLine.h"
#include "output/GainMap.h"
#include "output/HdrLightLevels.h"
#include "output/JpegWriter.h"
#include "output/OutputMessages.h"
#include "output/PngWriter.h"
#include "output/ShotClipboard.h"
#include "output/ShotStats.h"
#include "output/ShotFile.h"
#include "output/ShotName.h"

namespace {

// The original beside the 8-bit file at sdrPath; true when it was written and echoed, or when a
// stop abandoned it and it was named as not written.
bool WritePqOriginal(const ShotJob& job, const std::wstring& sdrPath, PngBuffers* buffers) {
    const std::uint32_t rowPitch = job.width * 8;
    const HdrLightLevels levels =
        ComputeHdrLightLevels(job.pqPixels.data(), rowPitch, job.width, job.height);
    HdrImageInfo info = job.hdrInfo;
    info.maxCllNits = levels.maxCllNits;
    info.maxFallNits = levels.maxFallNits;
    std::wstring writtenPath;
    const std::wstring originalPath = HdrOriginalPath(sdrPath);
    std::vector<std::string> lines;
    bool written = false;
    {
        LineCollector collect;
        written = WriteHdrPng(job.pqPixels.data(), rowPitch, job.width, job.height, originalPath,
                              info, &writtenPath, buffers);
        lines = std::move(collect.lines());
    }
    if (!written) {
        // The PNG beside it stays written; only the original is said to be missing, in place of
        // whatever its stopped write said.
        if (ShotWritesAbandoned()) {
            LogLine(MSG_SHOT_NOT_WRITTEN, ShotPathToUtf8(originalPath).c_str());
            return true;
        }
        LogLines(lines);
        return false;
    }
    LogLine(MSG_SHOT_WRITTEN, ShotPathToUtf8(writtenPath).c_str());
    return true;
}

// The PNG encoder's room for the shot's PNG files, part by part the largest of them; a JPEG shot's
// only PNG is its original.
PngRoom ShotPngRoom(std::uint32_t width, std::uint32_t height, bool original, bool jpeg) {
    if (jpeg) {
        return original ? PngRoomFor(width, height, PngPixels::Rgba16) : PngRoom{};
    }
    PngRoom room = PngRoomFor(width, height, PngPixels::Bgra8);
    if (original) {
        const PngRoom pq = PngRoomFor(width, height, PngPixels::Rgba16);
        room.filtered = std::max(room.filtered, pq.filtered);
        room.stream = std::max(room.stream, pq.stream);
    }
    return room;
}

bool HasOriginal(const ShotJob& job) {
    return job.original == HdrOriginal::Pq;
}

// --jpeg: the shot as a JPEG, with the gain map of its frame's light when it has one.
bool WriteJpegShot(const ShotJob& job, const std::wstring& partner, std::wstring* writtenPath) {
    GainMap map;
    bool withMap = false;
    if (job.lightInAlpha) {
        GainMapSource source;
        source.base = job.pixels.data();
        // The original's PQ image when it was made, else the light codes in alpha; a failed
        // original's buffer may hold an earlier shot's pixels.
        source.pq = HasOriginal(job) ? job.pqPixels.data() : nullptr;
        source.lightInAlpha = true;
        source.width = job.width;
        source.height = job.height;
        source.whiteNits = job.gainWhiteNits;
        source.peakNits = job.gainPeakNits;
        withMap = ComputeGainMap(source, kGainMapScale, &map);
    }
    JpegImage base;
    base.pixels = job.pixels.data();
    base.rowPitch = job.width * 4;
    base.width = job.width;
    base.height = job.height;
    base.format = JpegPixels::Bgra8;
    return WriteJpeg(base, withMap ? &map : nullptr, job.jpegQuality, job.path, writtenPath,
                     partner);
}

} // namespace

std::uint64_t ShotClipBytes(std::uint32_t width, std::uint32_t height) {
    // The file is at most its stream's room and its chunks' framing.
    const std::uint64_t file =
        PngRoomFor(width, height, PngPixels::Bgra8).stream + (std::uint64_t(1) << 20);
    const std::uint64_t dib = std::uint64_t(width) * height * 4 + 4096;
    return 2 * (file + dib);
}

std::uint64_t ShotWriteBytes(std::uint32_t width, std::uint32_t height, bool original, bool clip,
                             bool jpeg) {
    if (width == 0 || height == 0) {
        return 0;
    }
    return ShotPngRoom(width, height, original, jpeg).Total() +
           (jpeg ? JpegWriteBytes(width, height) : 0) + (clip ? ShotClipBytes(width, height) : 0);
}

std::uint64_t ShotHeldBytes(const ShotJob& job) {
    return job.Bytes() +
           ShotWriteBytes(job.width, job.height, HasOriginal(job), job.clip, job.jpeg);
}

static bool WriteShotFiles(const ShotJob& job, PngBuffers* buffers);

bool WriteShot(const ShotJob& job, ShotWriteBuffers* buffers) {
    PngBuffers* png = nullptr;
    if (buffers != nullptr) {
        buffers->png.FitTo(ShotPngRoom(job.width, job.height, HasOriginal(job), job.jpeg));
        png = &buffers->png;
    }
    const bool written = WriteShotFiles(job, png);
    if (!written) {
        PlayIfAsked(job.playSound, ShotSound::Error);
    }
    return written;
}

static bool WriteShotFiles(const ShotJob& job, PngBuffers* buffers) {
    const std::uint32_t rowPitch = job.width * 4;
    std::wstring writtenPath;
    // A shot with an original to come takes a number whose original name is free too, so that
    // the two share their stem.
    const std::wstring partner = ShotPartnerSuffix(job);
    // The writer has printed its own reason, where it has one.
    const bool written = job.jpeg ? WriteJpegShot(job, partner, &writtenPath)
                                  : WritePng(job.pixels.data(), rowPitch, job.width, job.height,
                                             job.path, &writtenPath, partner, buffers);
    if (!written) {
        return false;
    }
    LogLine(MSG_SHOT_WRITTEN, ShotPathToUtf8(writtenPath).c_str());
    // The clipboard never decides the shot's result. Light codes in alpha are no transparency.
    if (job.clip) {
        (void)PutShotOnClipboard(writtenPath, job.pixels.data(), job.width, job.height,
                                 job.clipOrder, job.jpeg, job.lightInAlpha);
    }
    if (job.stats) {
        const ShotStats stats =
            ComputeShotStats(job.pixels.data(), rowPitch, job.width, job.height);
        // An HDR shot's SDR white lies where the curve put it, not at 255.
        if (job.storedSdrWhite > 0) {
            LogLine(MSG_SHOT_STATS_HDR, stats.mean, stats.peak, job.storedSdrWhite);
        } else {
            LogLine(MSG_SHOT_STATS, stats.mean, stats.peak);
        }
    }
    switch (job.original) {
    case HdrOriginal::None:
        return true;
    case HdrOriginal::NotHdr:
        LogLine(MSG_HDR_FRAME_NOT_HDR, job.frameFormat);
        return true;
    case HdrOriginal::Failed:
        LogLines(job.originalLines);
        return false;
    case HdrOriginal::Pq:
        return WritePqOriginal(job, writtenPath, buffers);
    }
    return false;
}

std::wstring ShotPartnerSuffix(const ShotJob& job) {
    return job.original == HdrOriginal::Pq ? kHdrOriginalSuffix : L"";
}
