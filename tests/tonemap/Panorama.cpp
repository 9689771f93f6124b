// The HDR panoramas of blender-data as scRGB desktop frames, read through OpenEXR.
#include "tonemap/Panorama.h"

#include <OpenEXR/ImfArray.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <Imath/half.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// 1.0 in the files is SDR white on the desktops the harness stands for: 200 nits.
constexpr float kPanoramaToScRgb = 2.5f;

} // namespace

HarnessFrame LoadPanorama(const std::string& path, int shrink) {
    Imf::RgbaInputFile file(path.c_str());
    const Imath::Box2i dw = file.dataWindow();
    const int w = dw.max.x - dw.min.x + 1;
    const int h = dw.max.y - dw.min.y + 1;
    Imf::Array2D<Imf::Rgba> px(h, w);
    file.setFrameBuffer(&px[0][0] - dw.min.x - std::ptrdiff_t(dw.min.y) * w, 1, w);
    file.readPixels(dw.min.y, dw.max.y);

    HarnessFrame f;
    f.width = std::uint32_t(w / shrink);
    f.height = std::uint32_t(h / shrink);
    f.format = HarnessFormat::Rgba16Float;
    f.texels.resize(std::size_t(f.width) * f.height * 8);
    // Stay inside FP16's range: the sun would otherwise become infinite.
    const float scale = kPanoramaToScRgb / float(shrink * shrink);
    auto fit = [scale](float v) { return half(std::clamp(v * scale, -65504.0f, 65504.0f)); };
    for (std::uint32_t y = 0; y < f.height; ++y) {
        for (std::uint32_t x = 0; x < f.width; ++x) {
            float sum[3] = {};
            for (int dy = 0; dy < shrink; ++dy) {
                for (int dx = 0; dx < shrink; ++dx) {
                    const Imf::Rgba& p = px[y * shrink + dy][x * shrink + dx];
                    sum[0] += float(p.r);
                    sum[1] += float(p.g);
                    sum[2] += float(p.b);
                }
            }
            const std::uint16_t bits[4] = {fit(sum[0]).bits(), fit(sum[1]).bits(),
                                           fit(sum[2]).bits(), half(1.0f).bits()};
            std::memcpy(&f.texels[(std::size_t(y) * f.width + x) * 8], bits, sizeof(bits));
        }
    }
    return f;
}
