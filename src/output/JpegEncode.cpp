// libjpeg-turbo's compressor driven band by band into memory, its errors caught at the one place
// that may jump.
#include "output/JpegEncode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

constexpr std::uint32_t kJpegMaxSide = 65500;
// The same band as the PNG encoder asks between: an abandoned 4K shot stops within milliseconds.
constexpr std::uint32_t kBandRows = 64;

// libjpeg's error manager with the jump its error_exit takes, and the output it fills, so that
// both survive the jump in memory.
struct Trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    unsigned char* buffer;
    unsigned long size;
};

[[noreturn]] void JumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Trap*>(info->err)->jump, 1);
}

// Warnings and traces go nowhere: the console belongs to the shot lines.
void Quiet(j_common_ptr, int) {}

bool Plausible(const JpegImage& image, const JpegEncodeSettings& settings) {
    const std::uint32_t pixelBytes = image.format == JpegPixels::Bgra8 ? 4 : 1;
    if (image.pixels == nullptr || image.width == 0 || image.height == 0 ||
        image.width > kJpegMaxSide || image.height > kJpegMaxSide ||
        image.rowPitch < std::uint64_t(image.width) * pixelBytes) {
        return false;
    }
    for (const JpegSegment& segment : settings.segments) {
        if (segment.data.size() > kJpegMaxSegmentData || segment.marker < JPEG_APP0 ||
            segment.marker > JPEG_APP0 + 15) {
            return false;
        }
    }
    return true;
}

// Everything between setjmp and the jumps holds plain data only, so the jump leaves no object
// half-destroyed; keepGoing is called and returns before libjpeg runs again.
JpegEncodeResult Compress(const JpegImage& image, const JpegEncodeSettings& settings, Trap& trap) {
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = JumpOut;
    trap.manager.emit_message = Quiet;
    if (setjmp(trap.jump) != 0) {
        const bool memory = trap.manager.msg_code == JERR_OUT_OF_MEMORY;
        jpeg_destroy_compress(&info);
        return memory ? JpegEncodeResult::NoMemory : JpegEncodeResult::Encoder;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &trap.buffer, &trap.size);
    info.image_width = image.width;
    info.image_height = image.height;
    const bool colour = image.format == JpegPixels::Bgra8;
    info.input_components = colour ? 4 : 1;
    info.in_color_space = colour ? JCS_EXT_BGRA : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    info.optimize_coding = settings.optimize ? TRUE : FALSE;
    // Full chroma: text and UI edges keep their colour.
    for (int i = 0; i < info.num_components; ++i) {
        info.comp_info[i].h_samp_factor = 1;
        info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    for (const JpegSegment& segment : settings.segments) {
        jpeg_write_marker(&info, segment.marker, segment.data.data(),
                          static_cast<unsigned int>(segment.data.size()));
    }
    JSAMPROW rows[kBandRows];
    while (info.next_scanline < info.image_height) {
        if (settings.keepGoing && !settings.keepGoing()) {
            jpeg_destroy_compress(&info);
            return JpegEncodeResult::Abandoned;
        }
        std::uint32_t count = 0;
        for (; count < kBandRows && info.next_scanline + count < info.image_height; ++count) {
            rows[count] = const_cast<JSAMPROW>(
                image.pixels + std::size_t(info.next_scanline + count) * image.rowPitch);
        }
        jpeg_write_scanlines(&info, rows, count);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return JpegEncodeResult::Ok;
}

} // namespace

JpegEncodeResult EncodeJpeg(const JpegImage& image, const JpegEncodeSettings& settings,
                            std::vector<std::uint8_t>& out) {
    out.clear();
    if (!Plausible(image, settings) || settings.quality < 1 || settings.quality > 100) {
        return JpegEncodeResult::Refused;
    }
    Trap trap = {};
    JpegEncodeResult result = Compress(image, settings, trap);
    if (result == JpegEncodeResult::Ok) {
        try {
            out.assign(trap.buffer, trap.buffer + trap.size);
        } catch (const std::bad_alloc&) {
            result = JpegEncodeResult::NoMemory;
        }
    }
    std::free(trap.buffer);
    return result;
}

std::uint64_t JpegWriteBytes(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t(width) * height;
    // Coefficients: three components of 2-byte values at full chroma. The file: at most 3 bytes a
    // pixel even at quality 100 on grain. The map: a double per map pixel (half size) and its
    // own encoding, well under a byte a pixel.
    return pixels * (6 + 2 * 3 + 2 + 1) + (std::uint64_t(1) << 20);
}
