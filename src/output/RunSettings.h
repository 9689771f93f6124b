// What a run is asked to do, built once by start-up from the options and read by whatever needs
// it; no capture or device carries a copy.
#pragma once

#include <cstdint>
#include <string>

#include "capture/PlatformCalls.h"
#include "output/ShotJob.h"
#include "output/ShotQueue.h"
#include "output/ShotSound.h"
#include "tonemap/ToneCurve.h"
#include "tonemap/ToneMapPipeline.h"

struct RunSettings {
    // How the display objects are made; tests put fakes in.
    PlatformCalls platform;
    // For tests: another pixel stage for the tone-mapper; none takes the embedded one.
    ShaderText toneMapPixelStage;
    ToneCurveOverrides overrides;
    bool hdr = false;    // --hdr: the HDR original beside an HDR shot
    bool raw = false;    // --raw
    bool stats = false;  // --stats
    bool clip = false;   // --clip: each written shot also on the clipboard
    bool byGame = false; // --by-game: each shot in the subfolder of the program in front
    bool jpeg = false;   // --jpeg: each shot a JPEG, with a gain map on HDR frames
    int jpegQuality = kJpegDefaultQuality; // --quality
    // The shutter and error sounds; null plays none (--quiet, and tests that do not listen).
    PlayShotSoundFn playSound = nullptr;
    // Where shots go: a full path chosen with --dir, or empty for the folder under the profile.
    std::wstring shotFolder;
    unsigned writers = 0; // 0: DefaultShotWriters()
    std::uint64_t memoryLimit = kDefaultShotMemoryLimit;

    // Raw shots never have an original, so neither the PQ encoder nor its targets are made; a
    // JPEG's gain map comes from the tone-map pass itself and needs neither.
    bool KeepsHdrOriginal() const { return hdr && !raw; }
    // What each hotkey shot asks for.
    ShotFlags Flags() const {
        ShotFlags flags;
        flags.stats = stats;
        flags.raw = raw;
        flags.hdr = hdr;
        flags.jpeg = jpeg;
        return flags;
    }
};
