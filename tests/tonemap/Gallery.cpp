// The README's pictures: HDR panoramas from blender-data through the real embedded tone-mapper on
// lavapipe, through both curves, beside what an SDR capture of the same desktop would store, and
// one panorama as a game calibrated below the monitor's peak sends it, at the monitor's peak and
// with --peak. Prints the curves' figures and checks the natural curve's targets (exit 3 when one
// is missed). Not a test; scripts/gallery runs it.
//   zuno_gallery OUTPUT_DIR [PANORAMA...]    (names without .exr; default: a fixed choice)
#include <Imath/half.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ToneMapReference.h"
#include "tonemap/CurveFigures.h"
#include "tonemap/Panorama.h"
#include "tonemap/VulkanHarness.h"

namespace {

// The desktop the pictures stand for: SDR white 200 nits (the panoramas' 1.0), peak 1000 nits.
constexpr float kWhiteNits = 200.0f;
constexpr float kPeakNits = 1000.0f;

// The --peak pair: a game calibrated to 400 nits on that desktop, shot with and without --peak.
constexpr float kGamePeakNits = 400.0f;
const char* const kGamePanorama = "city";

// What such a game sends: the panorama's light relative to SDR white, limited at the game's peak.
HarnessFrame LimitedTo(const HarnessFrame& f, float peakNits) {
    HarnessFrame limited = f;
    const float limit = peakNits / kWhiteNits;
    for (std::size_t i = 0; i < std::size_t(f.width) * f.height; ++i) {
        std::uint16_t bits[4] = {};
        std::memcpy(bits, &limited.texels[i * 8], sizeof(bits));
        for (int ch = 0; ch < 3; ++ch) {
            half value;
            value.setBits(bits[ch]);
            // scRGB: 1.0 is 80 nits.
            const float nits = std::min(float(value) * 80.0f / kWhiteNits, limit) * kWhiteNits;
            bits[ch] = half(nits / 80.0f).bits();
        }
        std::memcpy(&limited.texels[i * 8], bits, sizeof(bits));
    }
    return limited;
}

// The brightest stored channel value: how close the picture comes to white.
int BrightestValue(const std::vector<std::uint8_t>& rgb) {
    return rgb.empty() ? 0 : int(*std::max_element(rgb.begin(), rgb.end()));
}

// What an SDR capture stores: the linear value relative to SDR white, clipped at white, in sRGB.
std::vector<std::uint8_t> SdrCapture(const HarnessFrame& f) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t(f.width) * f.height * 3);
    for (std::size_t i = 0; i < std::size_t(f.width) * f.height; ++i) {
        std::uint16_t bits[4] = {};
        std::memcpy(bits, &f.texels[i * 8], sizeof(bits));
        for (int ch = 0; ch < 3; ++ch) {
            half value;
            value.setBits(bits[ch]);
            rgb.push_back(RefToUnorm8(RefToSRGB(float(value) * 80.0f / kWhiteNits)));
        }
    }
    return rgb;
}

std::vector<std::uint8_t> BgraToRgb(const std::vector<std::uint8_t>& bgra) {
    std::vector<std::uint8_t> rgb(bgra.size() / 4 * 3);
    for (std::size_t p = 0; p < bgra.size() / 4; ++p) {
        rgb[p * 3] = bgra[p * 4 + 2];
        rgb[p * 3 + 1] = bgra[p * 4 + 1];
        rgb[p * 3 + 2] = bgra[p * 4];
    }
    return rgb;
}

void WritePng(const std::string& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        throw std::runtime_error(path + ": " + image.message);
    }
}

// The light of the desktop in multiples of SDR white, RGB per pixel.
std::vector<float> SceneLight(const HarnessFrame& f) {
    std::vector<float> light;
    light.reserve(std::size_t(f.width) * f.height * 3);
    for (std::size_t i = 0; i < std::size_t(f.width) * f.height; ++i) {
        std::uint16_t bits[4] = {};
        std::memcpy(bits, &f.texels[i * 8], sizeof(bits));
        for (int ch = 0; ch < 3; ++ch) {
            half value;
            value.setBits(bits[ch]);
            light.push_back(float(value) * 80.0f / kWhiteNits);
        }
    }
    return light;
}

// A picture with no coloured pixel between white and the peak has no hue figure: "-".
void PrintFigures(const char* name, const char* curve, const CurveFigures& f) {
    char hue[32] = "-";
    if (!std::isnan(f.hueErrorDegrees)) {
        std::snprintf(hue, sizeof(hue), "%.2f°", f.hueErrorDegrees);
    }
    std::printf("%-16s %-9s %9.3f %9.3f %8.1f %% %9s\n", name, curve, f.sdrRatio, f.bandRatio,
                f.clippedPercent, hue);
}

bool CheckTarget(const char* what, double value, const char* relation, double target, bool atMost) {
    const bool pass = atMost ? value <= target : value >= target;
    // NaN (no pixel to measure) fails every comparison, so it cannot pass unseen.
    std::printf("natural: %-46s %7.2f %s %5.2f  %s\n", what, value, relation, target,
                pass ? "PASS" : "FAIL");
    return pass;
}

// One picture's figures through both curves.
struct CurvePair {
    std::string name;
    CurveFigures reinhard;
    CurveFigures natural;
};

CurveFigures Medians(const std::vector<CurvePair>& rows, CurveFigures CurvePair::*curve) {
    auto median = [&rows, curve](double CurveFigures::*field) {
        std::vector<double> values;
        for (const CurvePair& row : rows) {
            values.push_back((row.*curve).*field);
        }
        return Median(values);
    };
    return {median(&CurveFigures::sdrRatio), median(&CurveFigures::bandRatio),
            median(&CurveFigures::clippedPercent), median(&CurveFigures::hueErrorDegrees)};
}

// Prints the rows and their medians and checks the natural curve's targets on the medians;
// false when one is missed.
bool ReportCurves(const std::string& title, const std::vector<CurvePair>& rows) {
    std::printf("\n%s\n", title.c_str());
    std::printf("%-16s %-9s %9s %9s %10s %9s\n", "panorama", "curve", "SDR range", "0.4-0.8",
                "at 255", "hue");
    for (const CurvePair& row : rows) {
        PrintFigures(row.name.c_str(), "reinhard", row.reinhard);
        PrintFigures(row.name.c_str(), "natural", row.natural);
    }
    const CurveFigures reinhard = Medians(rows, &CurvePair::reinhard);
    const CurveFigures natural = Medians(rows, &CurvePair::natural);
    PrintFigures("median", "reinhard", reinhard);
    PrintFigures("median", "natural", natural);
    bool met = CheckTarget("SDR range brightness", natural.sdrRatio, ">=", 0.98, false);
    met &= CheckTarget("0.4-0.8 x white brightness", natural.bandRatio, ">=", 0.97, false);
    met &= CheckTarget("hue error above white (degrees)", natural.hueErrorDegrees, "<=", 1.0, true);
    met &= CheckTarget("pixels at 255 (%), at most 1.5 x reinhard + 2", natural.clippedPercent,
                       "<=", 1.5 * reinhard.clippedPercent + 2.0, true);
    return met;
}

// The scene's median luminance, in multiples of SDR white.
double MedianLuminance(const std::vector<float>& scene) {
    std::vector<double> values;
    for (std::size_t p = 0; p + 2 < scene.size(); p += 3) {
        values.push_back(0.2126 * std::max(scene[p], 0.0f) + 0.7152 * std::max(scene[p + 1], 0.0f) +
                         0.0722 * std::max(scene[p + 2], 0.0f));
    }
    return Median(values);
}

// The panorama through both curves at this exposure, measured against its exposed light.
CurvePair MeasureBoth(VulkanHarness& harness, const std::string& name, const HarnessFrame& f,
                      float exposure) {
    std::vector<float> scene = SceneLight(f);
    for (float& v : scene) {
        v *= exposure;
    }
    float constants[kHarnessConstantCount] = {kWhiteNits, kPeakNits, exposure, 3.0f,
                                              0.0f,       0.0f,      0.0f,     0.0f};
    const std::vector<std::uint8_t> reinhard = BgraToRgb(harness.RunToneMap(f, constants).values);
    constants[5] = 1.0f;
    const std::vector<std::uint8_t> natural = BgraToRgb(harness.RunToneMap(f, constants).values);
    const float peak = kPeakNits / kWhiteNits;
    return {name, MeasureCurve(scene, reinhard, peak), MeasureCurve(scene, natural, peak)};
}

// Share of pixels with a channel at 255: where the picture has no detail left.
double ClippedShare(const std::vector<std::uint8_t>& rgb) {
    std::size_t clipped = 0;
    for (std::size_t p = 0; p < rgb.size(); p += 3) {
        clipped += std::max({rgb[p], rgb[p + 1], rgb[p + 2]}) == 255 ? 1 : 0;
    }
    return 100.0 * double(clipped) / double(rgb.size() / 3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [PANORAMA...]\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names.empty()) {
        names = {"sunset", "city", "interior"};
    }
    bool targetsMet = true;
    try {
        std::filesystem::create_directories(outDir);
        std::filesystem::create_directories(ZUNO_GALLERY_WORK_DIR);
        VulkanHarness harness(ZUNO_GLSLANG_VALIDATOR, ZUNO_GALLERY_WORK_DIR);
        const float constants[4] = {kWhiteNits, kPeakNits, 1.0f, 3.0f};
        // The whole block, for the natural curve (gCurve in the second row).
        const float natural[kHarnessConstantCount] = {kWhiteNits, kPeakNits, 1.0f, 3.0f,
                                                      0.0f,       1.0f,      0.0f, 0.0f};
        std::vector<CurvePair> shown;
        for (const std::string& name : names) {
            const HarnessFrame f =
                LoadPanorama(std::string(ZUNO_PANORAMA_DIR) + "/" + name + ".exr", 2);
            const std::vector<std::uint8_t> sdr = SdrCapture(f);
            const std::vector<std::uint8_t> zuno = BgraToRgb(harness.Run(f, constants));
            const std::vector<std::uint8_t> kept = BgraToRgb(harness.RunToneMap(f, natural).values);
            WritePng(outDir + "/" + name + "-sdr.png", f.width, f.height, sdr);
            WritePng(outDir + "/" + name + "-zuno.png", f.width, f.height, zuno);
            WritePng(outDir + "/" + name + "-natural.png", f.width, f.height, kept);
            std::printf("%-10s %ux%u  pixels at 255: SDR capture %5.1f %%, ZUNO %5.1f %%, "
                        "--curve natural %5.1f %%\n",
                        name.c_str(), f.width, f.height, ClippedShare(sdr), ClippedShare(zuno),
                        ClippedShare(kept));
            const std::vector<float> scene = SceneLight(f);
            const float peak = kPeakNits / kWhiteNits;
            shown.push_back(
                {name, MeasureCurve(scene, zuno, peak), MeasureCurve(scene, kept, peak)});
            if (name != kGamePanorama) {
                continue;
            }
            const HarnessFrame game = LimitedTo(f, kGamePeakNits);
            const float overridden[4] = {kWhiteNits, kGamePeakNits, 1.0f, 3.0f};
            const std::vector<std::uint8_t> atPanelPeak = BgraToRgb(harness.Run(game, constants));
            const std::vector<std::uint8_t> atGamePeak = BgraToRgb(harness.Run(game, overridden));
            WritePng(outDir + "/" + name + "-game400-peak1000.png", f.width, f.height, atPanelPeak);
            WritePng(outDir + "/" + name + "-game400-peak400.png", f.width, f.height, atGamePeak);
            std::printf(
                "%-10s game at %.0f nits: brightest value at peak %.0f %d, with --peak %.0f "
                "%d; pixels at 255 %5.1f %%\n",
                name.c_str(), double(kGamePeakNits), double(kPeakNits), BrightestValue(atPanelPeak),
                double(kGamePeakNits), BrightestValue(atGamePeak), ClippedShare(atGamePeak));
        }

        char title[256];
        std::snprintf(title, sizeof(title),
                      "The pictures above (SDR white %.0f nits, peak %.0f nits): stored / seen "
                      "luminance where the scene is 0.005-0.8 and 0.4-0.8 x white, pixels with a "
                      "channel at 255, median Oklab hue error from white to the peak",
                      double(kWhiteNits), double(kPeakNits));
        targetsMet &= ReportCurves(title, shown);

        // Every panorama of blender-data exposed as a game level would be: its median luminance
        // at 0.18 and at 0.5 x SDR white.
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(ZUNO_PANORAMA_DIR)) {
            if (entry.path().extension() == ".exr") {
                all.push_back(entry.path().stem().string());
            }
        }
        std::sort(all.begin(), all.end());
        for (const double level : {0.18, 0.5}) {
            std::vector<CurvePair> rows;
            for (const std::string& name : all) {
                const HarnessFrame f =
                    LoadPanorama(std::string(ZUNO_PANORAMA_DIR) + "/" + name + ".exr", 2);
                const float exposure = float(level / MedianLuminance(SceneLight(f)));
                rows.push_back(MeasureBoth(harness, name, f, exposure));
            }
            std::snprintf(title, sizeof(title),
                          "All %zu panoramas with their median luminance at %.2f x SDR white",
                          all.size(), level);
            targetsMet &= ReportCurves(title, rows);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuno_gallery: %s\n", e.what());
        return 1;
    }
    return targetsMet ? 0 : 3;
}
