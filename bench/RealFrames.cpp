// The encoder benchmark's real frames, made natively because OpenEXR and lavapipe live here: the
// blender-data panoramas scaled to 4K and drawn by the shipped tone-mapper (on lavapipe, through
// the shader harness) as a scRGB desktop at 200/1000 nits, dither included; one of them also as
// the HDR original's 16-bit PQ image from the shipped PQ encoder; and a photo-like frame (a
// panorama with a camera's grain and a viewer's dark frame around it). Each is written as a raw
// file the Windows benchmark reads under Wine: "ZF" + width, height, bytes per pixel (32-bit
// little-endian), then the rows.
//
//   zuno_real_frames OUTPUT_DIR [PANORAMA_DIR]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/HalfFloat.h"
#include "tonemap/Panorama.h"
#include "tonemap/VulkanHarness.h"

namespace {

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

struct Lcg {
    std::uint32_t state;
    std::uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// The middle of a 2:1 panorama at 16:9, scaled bilinearly to 4K in linear light, as a game or a
// viewer would show it full screen.
HarnessFrame ScaleTo4K(const HarnessFrame& pano) {
    const auto texel = [&](std::uint32_t x, std::uint32_t y, int c) {
        std::uint16_t h;
        std::memcpy(&h, &pano.texels[(std::size_t(y) * pano.width + x) * 8 + c * 2], 2);
        return HalfToFloat(h);
    };
    const double cropW = double(pano.height) * 16.0 / 9.0;
    const double x0 = (double(pano.width) - cropW) / 2.0;
    HarnessFrame out;
    out.width = kWidth;
    out.height = kHeight;
    out.format = HarnessFormat::Rgba16Float;
    out.texels.resize(std::size_t(kWidth) * kHeight * 8);
    const std::uint16_t one = FloatToHalf(1.0f);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        const double sy = (y + 0.5) * pano.height / kHeight - 0.5;
        const std::uint32_t y0 = std::uint32_t(std::clamp(std::floor(sy), 0.0, pano.height - 1.0));
        const std::uint32_t y1 = std::min(y0 + 1, pano.height - 1);
        const float fy = float(std::clamp(sy - y0, 0.0, 1.0));
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const double sx = x0 + (x + 0.5) * cropW / kWidth - 0.5;
            const std::uint32_t xa =
                std::uint32_t(std::clamp(std::floor(sx), 0.0, pano.width - 1.0));
            const std::uint32_t xb = std::min(xa + 1, pano.width - 1);
            const float fx = float(std::clamp(sx - xa, 0.0, 1.0));
            std::uint16_t px[4];
            for (int c = 0; c < 3; ++c) {
                const float top = texel(xa, y0, c) * (1 - fx) + texel(xb, y0, c) * fx;
                const float bottom = texel(xa, y1, c) * (1 - fx) + texel(xb, y1, c) * fx;
                px[c] = FloatToHalf(top * (1 - fy) + bottom * fy);
            }
            px[3] = one;
            std::memcpy(&out.texels[(std::size_t(y) * kWidth + x) * 8], px, sizeof px);
        }
    }
    return out;
}

bool WriteFrame(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t bpp,
                const void* bytes) {
    std::ofstream f(path, std::ios::binary);
    const std::uint32_t head[3] = {w, h, bpp};
    f.write("ZF", 2);
    f.write(reinterpret_cast<const char*>(head), sizeof head);
    f.write(static_cast<const char*>(bytes),
            static_cast<std::streamsize>(std::size_t(w) * h * bpp));
    f.close();
    return !f.fail();
}

// A camera's grain (luminance noise of a few levels, softened over two pixels as demosaicing
// does) on the picture, which a viewer shows inside a dark frame with a title bar.
std::vector<std::uint8_t> PhotoLike(std::vector<std::uint8_t> bgra) {
    Lcg rng{424242u};
    std::vector<int> grain(std::size_t(kWidth) * kHeight);
    for (int& g : grain) {
        int sum = 0;
        for (int i = 0; i < 4; ++i) {
            sum += int(rng.Next() & 0xFF);
        }
        g = (sum - 510) / 40; // about +-6, bell-shaped
    }
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &bgra[(std::size_t(y) * kWidth + x) * 4];
            const bool frame = y < 120 || y >= kHeight - 90 || x < 160 || x >= kWidth - 160;
            if (frame) {
                const std::uint8_t level = y < 40 ? 48 : 24;
                p[0] = p[1] = p[2] = level;
                continue;
            }
            const std::size_t at = std::size_t(y) * kWidth + x;
            const int g = (grain[at] + grain[at - 1] + grain[at - kWidth]) / 2;
            for (int c = 0; c < 3; ++c) {
                p[c] = std::uint8_t(std::clamp(int(p[c]) + g + int(rng.Next() % 3) - 1, 0, 255));
            }
        }
    }
    return bgra;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "zuno_real_frames OUTPUT_DIR [PANORAMA_DIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string panoramas = argc > 2 ? argv[2] : ZUNO_PANORAMA_DIR;
    try {
        std::filesystem::create_directories(out + "/shaders");
        VulkanHarness harness(ZUNO_GLSLANG_VALIDATOR, out + "/shaders");
        // The shipped defaults: SDR white 200 nits, peak 1000 nits, exposure 1, scRGB (gMode 3).
        const float constants[kHarnessConstantCount] = {200.0f, 1000.0f, 1.0f, 3.0f,
                                                        0.0f,   0.0f,    0.0f, 0.0f};
        const char* scenes[] = {"city", "forest", "night", "sunset"};
        for (const char* scene : scenes) {
            const HarnessFrame frame = ScaleTo4K(LoadPanorama(panoramas + "/" + scene + ".exr", 1));
            const HarnessImage<std::uint8_t> mapped = harness.RunToneMap(frame, constants);
            if (!WriteFrame(out + "/" + scene + ".bgra", mapped.width, mapped.height, 4,
                            mapped.values.data())) {
                std::fprintf(stderr, "zuno_real_frames: cannot write %s\n", scene);
                return 1;
            }
            if (std::strcmp(scene, "forest") == 0) {
                const std::vector<std::uint8_t> photo = PhotoLike(mapped.values);
                if (!WriteFrame(out + "/photo.bgra", kWidth, kHeight, 4, photo.data())) {
                    return 1;
                }
            }
            if (std::strcmp(scene, "city") == 0) {
                const HarnessImage<std::uint16_t> pq = harness.RunPqEncode(frame, constants);
                if (!WriteFrame(out + "/city.pq16", pq.width, pq.height, 8, pq.values.data())) {
                    return 1;
                }
            }
            std::printf("frame %s ready\n", scene);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuno_real_frames: %s\n", e.what());
        return 1;
    }
    return 0;
}
