// libjpeg-turbo's decoder behind a jump of its own, and the rebuild of the HDR image.
#include "UltraHdrDecode.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "UltraHdrParser.h"

namespace {

// Fail casts the jpeg_error_mgr pointer back to Trap, which works only while manager is the first
// member.
struct Trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's default error_exit ends the process. This one must not return either, so it jumps back
// to the setjmp in DecodeWithLibjpeg.
void Fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Trap*>(info->err)->jump, 1);
}

// Undoes the sRGB curve, with a straight segment near black: 10 gives 0.0392 / 12.92, about 0.003,
// while 128 takes the power branch to about 0.216.
double ToLinear(std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

DecodedJpeg DecodeWithLibjpeg(const std::vector<std::uint8_t>& file, std::size_t offset) {
    DecodedJpeg d;
    jpeg_decompress_struct info;
    Trap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = Fail;
    // Zero on the direct call, 1 after Fail jumps here. The fresh result keeps half-filled pixels
    // from reaching the caller.
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return DecodedJpeg{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data() + offset, static_cast<unsigned long>(file.size() - offset));
    jpeg_read_header(&info, TRUE);
    // Must be set between reading the header and starting decompression. One-component files stay
    // gray, which the gain map check in RebuildLog2Luminance relies on.
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    d.width = info.output_width;
    d.height = info.output_height;
    d.components = info.output_components;
    d.pixels.resize(std::size_t(d.width) * d.height * d.components);
    while (info.output_scanline < info.output_height) {
        // Rows are packed without padding; jpeg_read_scanlines advances output_scanline, which
        // ends the loop.
        JSAMPROW row = d.pixels.data() + std::size_t(info.output_scanline) * d.width * d.components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    d.ok = true;
    return d;
}

double Luma709(double r, double g, double b) {
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

std::vector<double> RebuildLog2Luminance(const std::vector<std::uint8_t>& file) {
    const std::size_t mapStart = GainMapStartOf(file);
    if (mapStart == 0) {
        return {};
    }
    const IsoMetadata iso = ReadIsoMetadata(ReadJpegSegments(file, mapStart).iso);
    const DecodedJpeg base = DecodeWithLibjpeg(file);
    const DecodedJpeg map = DecodeWithLibjpeg(file, mapStart);
    if (!iso.ok || !base.ok || !map.ok || map.components != 1) {
        return {};
    }
    const std::uint32_t w = base.width;
    const std::uint32_t h = base.height;
    std::vector<double> out(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Matches pixel centres, then clamps at the borders. With 400 rows over a 100-row map, y =
        // 5 gives 5.5 / 4 - 0.5 = 0.875: rows 0 and 1, with fy 0.875.
        const double my = std::clamp((y + 0.5) * map.height / h - 0.5, 0.0, map.height - 1.0);
        const std::uint32_t y0 = std::uint32_t(my);
        const std::uint32_t y1 = std::min(y0 + 1, map.height - 1);
        const double fy = my - y0;
        for (std::uint32_t x = 0; x < w; ++x) {
            const double mx = std::clamp((x + 0.5) * map.width / w - 0.5, 0.0, map.width - 1.0);
            const std::uint32_t x0 = std::uint32_t(mx);
            const std::uint32_t x1 = std::min(x0 + 1, map.width - 1);
            const double fx = mx - x0;
            auto at = [&](std::uint32_t px, std::uint32_t py) {
                return map.pixels[std::size_t(py) * map.width + px] / 255.0;
            };
            const double r = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                             (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
            // With gamma 2, min 0 and max 2, a sample of 0.25 gives weight 0.5 and logGain 1,
            // which doubles the light.
            const double weight = std::pow(r, 1 / iso.gamma[0]);
            const double logGain = iso.gainMapMin[0] * (1 - weight) + iso.gainMapMax[0] * weight;
            const std::uint8_t* p = &base.pixels[(std::size_t(y) * w + x) * 3];
            double rgb[3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] = (ToLinear(p[c]) + iso.baseOffset[0]) * std::exp2(logGain) -
                         iso.alternateOffset[0];
            }
            // Subtracting alternateOffset can push dark pixels below zero, so luminance is floored
            // before the logarithm.
            out[std::size_t(y) * w + x] =
                std::log2(std::max(Luma709(rgb[0], rgb[1], rgb[2]), 0.0) + kStopOffset);
        }
    }
    return out;
}
