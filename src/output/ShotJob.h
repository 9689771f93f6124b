// A shot taken from the device, on its way to disk: everything its writer needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/HdrPngWriter.h"
#include "output/JpegEncode.h"
#include "output/ShotSound.h"

// What the shot asks for beyond the 8-bit image.
struct ShotFlags {
    bool stats = false; // the statistics line after the shot's "[+]" line
    bool raw = false;   // the desktop frame as it is, without tone mapping
    bool hdr = false;   // the HDR original beside an HDR shot; raw shots, 8-bit frames, have none
    bool jpeg = false;  // a JPEG instead of the PNG, with a gain map on an HDR frame (not raw)
};

// What becomes of the HDR original of a shot.
enum class HdrOriginal {
    None,   // not asked for
    Pq,     // pqPixels hold it
    NotHdr, // asked for, but the frame was not an HDR frame
    Failed, // asked for, but the device could not make it (originalLines say why)
};

// Plain data, owned by whoever holds it: the capture fills it in, the writer owns it from then
// on and never reaches back into the capture.
struct ShotJob {
    std::wstring path; // the file to write, in the shot folder (already created)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels; // BGRA, rows of width * 4 bytes, upright
    bool stats = false;
    // What the tone curve stored SDR white as, for the statistics line of a tone-mapped HDR
    // shot; 0 for an image stored as it came (SDR and raw shots).
    int storedSdrWhite = 0;

    HdrOriginal original = HdrOriginal::None;
    int frameFormat = 0;                    // the frame's DXGI format, for the NotHdr line
    std::vector<std::uint16_t> pqPixels;    // R, G, B, A PQ code values, rows of width * 4 samples
    HdrImageInfo hdrInfo;                   // the display's colour volume; light levels are added
                                            // by the writer
    std::vector<std::string> originalLines; // printed in the original's place when it failed

    // --jpeg: the shot is a JPEG at this quality. With lightInAlpha (an HDR frame) the tone-mapper
    // put light codes into the pixels' alpha, which every other reader takes as opaque, and the
    // JPEG gets a gain map of the frame's light in units of gainWhiteNits up to gainPeakNits (the
    // tone curve's values): from the original's pqPixels when it was made (HdrOriginal::Pq), else
    // from the codes.
    bool jpeg = false;
    int jpegQuality = kJpegDefaultQuality;
    bool lightInAlpha = false;
    double gainWhiteNits = 0.0;
    double gainPeakNits = 0.0;

    // --clip: the written file and pixels go on the clipboard, unless a later shot is there.
    bool clip = false;
    std::uint64_t clipOrder = 0;
    PlayShotSoundFn playSound = nullptr; // the error sound when the write fails

    // The pixel memory the shot holds: buffers handed back by an earlier shot may be larger.
    std::uint64_t Bytes() const {
        return pixels.capacity() + pqPixels.capacity() * sizeof(std::uint16_t);
    }
};
