// The encoder's files read back by libpng, sample by sample, for every size, content, format,
// filter and level the writers can meet.
#include "output/PngEncode.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PngTestSupport.h"
#include "output/PngChunks.h"

namespace {

// Builds images with known pixels, encodes them and checks the files with libpng and zlib.
// MakeImage lays out the encoder's input and, beside it, the bytes the file must hold;
// ExpectDecodesExactly encodes the image, has DecodeWithLibpng read the file back and compares
// size, format and samples. The later tests check the encoder's choices: RowFilters takes the
// filter bytes from the inflated stream, FilterAsPngSays and MagnitudeSum work out which filter a
// row should have, and PngBuffers tells which deflate encoder was used. Random content comes from
// fixed seeds, so a failure repeats.
struct Decoded {
    bool ok = false;
    std::string error;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    std::vector<std::uint8_t> rows; // as stored: RGBA bytes or big-endian RGB samples
};

// Borrows the file, which must outlive the decoding; at is the next byte to hand out and never
// passes the file's size.
struct Reader {
    const Bytes* file;
    std::size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t size) {
    Reader* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Since at never exceeds the size, the subtraction cannot wrap. png_error does not return: it
    // jumps to the setjmp in DecodeWithLibpng, so the copy below is not reached.
    if (reader->file->size() - reader->at < size) {
        png_error(png, "read past the end");
    }
    std::memcpy(out, reader->file->data() + reader->at, size);
    reader->at += size;
}

// libpng with every check it has: CRCs, the Adler-32 and the end of the file.
Decoded DecodeWithLibpng(const Bytes& file) {
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    Reader reader{&file, 0};
    // The first call returns 0; an error in a libpng call further down comes back here with a
    // nonzero value, so a damaged or truncated file ends with ok false. This has to stand before
    // the calls that read the file.
    if (setjmp(png_jmpbuf(png)) != 0) {
        d.ok = false;
        png_destroy_read_struct(&png, &info, &end);
        return d;
    }
    png_set_read_fn(png, &reader, ReadBytes);
    // libpng refuses sides above 1,000,000 by default; this raises the limit to the largest side
    // PNG allows, 2^31 - 1.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Zero means no limit on the memory a chunk may take.
    png_set_chunk_malloc_max(png, 0);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.bitDepth = png_get_bit_depth(png, info);
    d.colorType = png_get_color_type(png, info);
    // No transformation is requested, so rows arrive as stored: 4 bytes a pixel for 8-bit RGBA, 6
    // for 16-bit RGB.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    d.rows.resize(rowBytes * d.height);
    std::vector<png_bytep> pointers(d.height);
    // libpng writes through one pointer per row, so d.rows must have its full size before they are
    // taken; a later resize could move the bytes.
    for (std::uint32_t y = 0; y < d.height; ++y) {
        pointers[y] = d.rows.data() + y * rowBytes;
    }
    png_read_image(png, pointers.data());
    png_read_end(png, end);
    // png_read_end stops after IEND, so bytes left behind it make the result not ok.
    d.ok = reader.at == file.size();
    png_destroy_read_struct(&png, &info, &end);
    return d;
}

// A test image: caller-side pixels with padding bytes (0xAB) behind every row, and what the file
// must hold for them.
struct Image {
    PngImage image;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> stored;
};

enum class Content { Gradient, Black, Noise, Edges, Desktop };

// One xorshift step: the caller's state advances and is also the value returned. A state of zero
// would stay zero, so a seed must not be zero.
std::uint32_t Next(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Works out four 16-bit values per pixel and writes them twice, as the encoder's input and as the
// file must return them. Bgra8 keeps the high byte of each value; Rgba16 keeps whole values but
// stores only the first three.
Image MakeImage(PngPixels format, std::uint32_t width, std::uint32_t height, std::uint32_t padding,
                Content content) {
    Image m;
    const std::size_t source = format == PngPixels::Bgra8 ? 4 : 8;
    m.image.format = format;
    m.image.width = width;
    m.image.height = height;
    // In bytes: 7 pixels with 4 bytes of padding give 7 * 4 + 4 = 32 for Bgra8 and 7 * 8 + 4 = 60
    // for Rgba16.
    m.image.rowPitch = static_cast<std::uint32_t>(width * source + padding);
    m.bytes.assign(std::size_t(m.image.rowPitch) * height, 0xAB);
    const std::size_t stored = format == PngPixels::Bgra8 ? 4 : 6;
    m.stored.resize(std::size_t(width) * height * stored);
    std::uint8_t* out = m.stored.data();
    std::uint32_t state = 0x9E3779B9u ^ width ^ (height << 16);
    // 0x00FF and 0xFF00 are byte swaps of each other, as are 0x1234 and 0x3412, so samples stored
    // in the wrong byte order do not match.
    static const std::uint16_t kEdges[] = {0x0000, 0xFFFF, 0x00FF, 0xFF00, 0x1234, 0x3412};
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = m.bytes.data() + std::size_t(y) * m.image.rowPitch;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint16_t v[4] = {};
            for (int c = 0; c < 4; ++c) {
                switch (content) {
                case Content::Gradient:
                    // The cast wraps the ramp at 65536: x = 70 with y and c at 0 gives 69790, kept
                    // as 4254.
                    v[c] = static_cast<std::uint16_t>(x * 997 + y * 131 + c * 17000);
                    break;
                case Content::Black:
                    v[c] = c == 3 ? 0xFFFF : 0;
                    break;
                case Content::Noise:
                    v[c] = static_cast<std::uint16_t>(Next(state));
                    break;
                case Content::Edges:
                    v[c] = kEdges[(x + y * width + std::uint32_t(c)) % 6];
                    break;
                case Content::Desktop:
                    // The byte goes into the high half, so the 8-bit image gets it back unchanged
                    // and the 16-bit one has low bytes of zero.
                    v[c] = static_cast<std::uint16_t>(DesktopByte(x, y, c) << 8);
                    break;
                }
            }
            if (format == PngPixels::Bgra8) {
                std::uint8_t* p = row + std::size_t(x) * 4;
                for (int c = 0; c < 4; ++c) {
                    p[c] = static_cast<std::uint8_t>(v[c] >> 8);
                }
                // The input is ordered B, G, R, A and the file R, G, B, A, so bytes 0 and 2 change
                // places.
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = p[3];
            } else {
                // The input keeps the machine's byte order, while the file has the high byte
                // first: 0x1234 is stored as 0x12, 0x34. The fourth value reaches only the input,
                // as the file has no alpha here.
                std::memcpy(row + std::size_t(x) * 8, v, 8);
                for (int c = 0; c < 3; ++c) {
                    out[2 * c] = static_cast<std::uint8_t>(v[c] >> 8);
                    out[2 * c + 1] = static_cast<std::uint8_t>(v[c]);
                }
            }
            out += stored;
        }
    }
    // Points into m.bytes, so that vector must not be resized afterwards. Moving an Image keeps
    // the pointer valid; a copy would still point into the original's bytes.
    m.image.pixels = m.bytes.data();
    return m;
}

const char* FormatName(PngPixels format) {
    return format == PngPixels::Bgra8 ? "BGRA8" : "RGBA16";
}

// A failed ASSERT leaves only this function, so a caller's loop goes on with its next case.
void ExpectDecodesExactly(const Image& m, const PngEncodeSettings& settings,
                          const std::string& what) {
    // Starts as Refused, so Ok has to come from EncodePng.
    PngEncodeResult result = PngEncodeResult::Refused;
    const Bytes file = EncodePng(m.image, MakePqCicpChunk(), settings, &result);
    ASSERT_EQ(result, PngEncodeResult::Ok) << what;
    const Decoded d = DecodeWithLibpng(file);
    ASSERT_TRUE(d.ok) << what;
    EXPECT_EQ(d.width, m.image.width) << what;
    EXPECT_EQ(d.height, m.image.height) << what;
    const bool eightBit = m.image.format == PngPixels::Bgra8;
    EXPECT_EQ(d.bitDepth, eightBit ? 8 : 16) << what;
    EXPECT_EQ(d.colorType, eightBit ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB) << what;
    // Every sample, and no padding byte among them.
    EXPECT_TRUE(d.rows == m.stored) << what;
}

TEST(PngEncodeLibpng, EverySizeAndContentDecodesExactly) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t padding;
        Content content;
    };
    // Single pixels, columns and rows sit beside heights just past a multiple of the 64-row band:
    // 65 and 129 leave one row for the last band, 130 leaves two, 67 leaves three.
    const Case cases[] = {
        {1, 1, 0, Content::Gradient},     {1, 1, 12, Content::Noise},
        {3, 5, 0, Content::Edges},        {7, 3, 4, Content::Gradient},
        {1001, 67, 24, Content::Noise},   {333, 129, 0, Content::Edges},
        {640, 65, 0, Content::Black},     {1, 300, 8, Content::Gradient},
        {300, 1, 0, Content::Noise},      {1920, 130, 64, Content::Gradient},
        {901, 150, 12, Content::Desktop}, {2, 40, 0, Content::Desktop},
    };
    for (const PngPixels format : {PngPixels::Bgra8, PngPixels::Rgba16}) {
        for (const Case& c : cases) {
            const Image m = MakeImage(format, c.width, c.height, c.padding, c.content);
            ExpectDecodesExactly(m, {},
                                 std::string(FormatName(format)) + " " + std::to_string(c.width) +
                                     "x" + std::to_string(c.height) + " padding " +
                                     std::to_string(c.padding) + " content " +
                                     std::to_string(static_cast<int>(c.content)));
        }
    }
}

// A whole 8K frame: the stream spans many IDAT chunks.
TEST(PngEncodeLibpng, An8KFrameDecodesExactly) {
    const Image m = MakeImage(PngPixels::Bgra8, 7680, 4320, 0, Content::Gradient);
    ExpectDecodesExactly(m, {}, "8K");
}

// Crosses both formats and seven filters with six levels on two images and two deflate choices on
// three: 2 * 7 * (12 + 6) = 252 files.
TEST(PngEncodeLibpng, EveryFilterAndLevelDecodesExactly) {
    const PngFilter filters[] = {PngFilter::None,    PngFilter::Sub,   PngFilter::Up,
                                 PngFilter::Average, PngFilter::Paeth, PngFilter::PerRow,
                                 PngFilter::PerImage};
    for (const PngPixels format : {PngPixels::Bgra8, PngPixels::Rgba16}) {
        // Widths 37 and 41 give stored rows of 148 and 164 bytes in 8 bits, 222 and 246 in 16
        // bits. None is a multiple of 16, so a filter working in 16-byte blocks also meets a
        // remainder.
        const Image m = MakeImage(format, 37, 19, 4, Content::Noise);
        const Image smooth = MakeImage(format, 41, 23, 0, Content::Gradient);
        const Image desktop = MakeImage(format, 200, 70, 4, Content::Desktop);
        for (const PngFilter filter : filters) {
            for (const int level : {0, 1, 4, 6, 9, 12}) {
                PngEncodeSettings settings;
                settings.filter = filter;
                settings.level = level;
                const std::string what = std::string(FormatName(format)) + " filter " +
                                         std::to_string(static_cast<int>(filter)) + " level " +
                                         std::to_string(level);
                ExpectDecodesExactly(m, settings, what + " noise");
                ExpectDecodesExactly(smooth, settings, what + " gradient");
            }
            // The level loop leaves deflate at its default. Here it is set by hand, so Screen also
            // meets noise and gradients, which the default settings give to Libdeflate in the last
            // test.
            for (const PngDeflate deflate : {PngDeflate::Screen, PngDeflate::BySample}) {
                PngEncodeSettings settings;
                settings.filter = filter;
                settings.level = 3;
                settings.deflate = deflate;
                const std::string what = std::string(FormatName(format)) + " filter " +
                                         std::to_string(static_cast<int>(filter)) + " deflate " +
                                         std::to_string(static_cast<int>(deflate));
                ExpectDecodesExactly(m, settings, what + " noise");
                ExpectDecodesExactly(smooth, settings, what + " gradient");
                ExpectDecodesExactly(desktop, settings, what + " desktop");
            }
        }
    }
}

// The filter byte of every row, read from the inflated image data (zlib, not libdeflate).
std::vector<int> RowFilters(const Bytes& file, std::size_t rowBytes, std::uint32_t height) {
    Bytes stream;
    // The zlib stream runs on across IDAT chunks, so their data must be joined in file order
    // before inflating.
    for (const PngChunk& chunk : ReadChunks(file)) {
        if (chunk.type == "IDAT") {
            stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
        }
    }
    Bytes rows((rowBytes + 1) * height);
    uLongf size = static_cast<uLongf>(rows.size());
    // uncompress fails if the output would not fit and sets size to what it wrote, so the second
    // test catches a stream that is too short.
    if (uncompress(rows.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK ||
        size != rows.size()) {
        return {};
    }
    std::vector<int> filters;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row is one filter byte followed by its data: with rowBytes 244 the filter bytes lie
        // at 0, 245, 490 and so on.
        filters.push_back(rows[y * (rowBytes + 1)]);
    }
    return filters;
}

// The magnitudes of a filtered row's bytes as signed bytes, the per-row choice's measure.
std::uint64_t MagnitudeSum(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // 127 counts as 127, 128 as 128 and 255 as 1, since 255 stands for -1.
        sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    }
    return sum;
}

// PNG's filters the plain way, one byte at a time: what the vectorised filters must match.
Bytes FilterAsPngSays(int filter, const Bytes& row, const Bytes& prior, std::size_t bpp) {
    Bytes out(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior[i];
        const int c = i >= bpp ? prior[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            // Added as int, so 255 and 255 average to 255 instead of wrapping at 8 bits first.
            predicted = (a + b) / 2;
            break;
        case 4: {
            const int p = a + b - c;
            const int pa = std::abs(p - a);
            const int pb = std::abs(p - b);
            const int pc = std::abs(p - c);
            // The order of the comparisons settles ties: a before b before c. With a = 10, b = 20,
            // c = 10, p is 20 and the distances are 10, 0 and 10, so b is taken.
            predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            break;
        }
        default:
            break;
        }
        // The difference wraps modulo 256: 3 predicted as 5 is stored as 254, which MagnitudeSum
        // counts as 2.
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
    return out;
}

// Filtered per row, each row takes the filter whose bytes have the smallest sum of magnitudes
// (the lowest number on a tie), found here from the rows libpng decoded; the frames mix content
// so that every filter wins somewhere.
TEST(PngEncodeLibpng, EachRowTakesTheFilterWithTheSmallestSum) {
    // Gathered over both formats and all three contents; a single frame need not show every
    // filter.
    bool won[5] = {};
    for (const PngPixels format : {PngPixels::Bgra8, PngPixels::Rgba16}) {
        for (const Content content : {Content::Gradient, Content::Noise, Content::Edges}) {
            const std::uint32_t w = 61;
            const std::uint32_t h = 40;
            const Image m = MakeImage(format, w, h, 4, content);
            PngEncodeSettings settings;
            settings.filter = PngFilter::PerRow;
            settings.level = 1;
            const Bytes file = EncodePng(m.image, {}, settings);
            // The distance to the same channel of the pixel on the left, in stored bytes: 16-bit
            // pixels have 6, not the 8 of the input.
            const std::size_t bpp = format == PngPixels::Bgra8 ? 4 : 6;
            const std::size_t rowBytes = w * bpp;
            const std::vector<int> filters = RowFilters(file, rowBytes, h);
            // Stops here if RowFilters returned nothing, before filters[y] is read.
            ASSERT_EQ(filters.size(), h);
            Bytes prior(rowBytes, 0);
            for (std::uint32_t y = 0; y < h; ++y) {
                const Bytes row(m.stored.begin() + std::ptrdiff_t(y * rowBytes),
                                m.stored.begin() + std::ptrdiff_t((y + 1) * rowBytes));
                int best = 0;
                std::uint64_t bestSum = UINT64_MAX;
                for (int f = 0; f < 5; ++f) {
                    const Bytes filtered = FilterAsPngSays(f, row, prior, bpp);
                    const std::uint64_t sum = MagnitudeSum(filtered.data(), filtered.size());
                    // Strictly less, so the lower number keeps a tie. Ties are certain on the
                    // first row, where prior is zero: Up equals None and Paeth equals Sub.
                    if (sum < bestSum) {
                        best = f;
                        bestSum = sum;
                    }
                }
                EXPECT_EQ(filters[y], best) << FormatName(format) << " content "
                                            << static_cast<int>(content) << " row " << y;
                won[best] = true;
                // Prediction works from the unfiltered row above, so row is kept here and not its
                // filtered bytes.
                prior = row;
            }
        }
    }
    for (int f = 0; f < 5; ++f) {
        EXPECT_TRUE(won[f]) << "filter " << f << " never won: the frames do not tell it apart";
    }
}

// Filtered per image, every row carries the one filter the sample chose, and that choice makes a
// file as small as the best of the six filterings tried on the whole image (within 1 %): on rows
// that repeat the row above (Paeth wins: Up below the first row, Sub on it) and on ramps of a
// slope of their own (Sub wins).
TEST(PngEncodeLibpng, OneFilteringPerImageIsTheBestOfTheSampleForAllRows) {
    const PngFilter tried[] = {PngFilter::None,    PngFilter::Sub,   PngFilter::Up,
                               PngFilter::Average, PngFilter::Paeth, PngFilter::PerRow};
    constexpr std::uint32_t w = 256;
    constexpr std::uint32_t h = 200;
    std::uint32_t state = 12345;
    Bytes noise(w * 4);
    for (std::uint8_t& b : noise) {
        b = static_cast<std::uint8_t>(Next(state));
    }
    Bytes repeated(std::size_t(w) * h * 4);
    Bytes ramps(repeated.size());
    for (std::uint32_t y = 0; y < h; ++y) {
        // A slope from 1 to 7 for each row, so subtracting the row above generally leaves another
        // ramp instead of a constant.
        const std::uint32_t slope = Next(state) % 7 + 1;
        for (std::uint32_t i = 0; i < w * 4; ++i) {
            // Below the first row a equals c, so Paeth's p is b and each byte filters to zero. On
            // the first row Paeth acts as Sub, while Up would leave the bytes as they are.
            repeated[y * w * 4 + i] = noise[i];
            // With slope 3 the second channel runs 50, 53, 56, so Sub leaves 3 in every byte after
            // the first pixel.
            ramps[y * w * 4 + i] = static_cast<std::uint8_t>(i / 4 * slope + i % 4 * 50);
        }
    }
    struct Case {
        const char* what;
        const Bytes* pixels;
        // The filter number as it stands in the file's rows, 4 for Paeth and 1 for Sub.
        int filter;
    };
    for (const Case& c : {Case{"repeated rows", &repeated, 4}, Case{"ramps", &ramps, 1}}) {
        const PngImage image = {c.pixels->data(), w * 4, w, h, PngPixels::Bgra8};
        PngEncodeSettings settings;
        settings.level = 3;
        std::size_t best = SIZE_MAX;
        for (const PngFilter filter : tried) {
            settings.filter = filter;
            // The smallest file of the six settings, the yardstick for PerImage at the same level.
            best = std::min(best, EncodePng(image, {}, settings).size());
        }
        settings.filter = PngFilter::PerImage;
        const Bytes file = EncodePng(image, {}, settings);
        EXPECT_LE(double(file.size()), double(best) * 1.01) << c.what;
        // A stream that does not inflate gives an empty list and fails here too.
        EXPECT_EQ(RowFilters(file, w * 4, h), std::vector<int>(h, c.filter)) << c.what;
    }
}

// The writer's choice: the own encoder where the sample shows runs and repeated rows (a desktop,
// flat ground), libdeflate where it shows the few matches of dithered or noisy pixels; each file
// decodes exactly.
TEST(PngEncodeLibpng, TheSampleGivesDesktopsTheOwnEncoderAndNoiseLibdeflate) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        Content content;
        PngDeflate expected;
    };
    const Case cases[] = {
        {901, 150, Content::Desktop, PngDeflate::Screen},
        {640, 100, Content::Black, PngDeflate::Screen},
        {640, 100, Content::Noise, PngDeflate::Libdeflate},
        {640, 100, Content::Gradient, PngDeflate::Libdeflate},
    };
    for (const Case& c : cases) {
        const Image m = MakeImage(PngPixels::Bgra8, c.width, c.height, 0, c.content);
        // The rows are compressed directly because the buffers tell which encoder made the stream;
        // ExpectDecodesExactly then encodes the image again with the same default settings.
        PngBuffers buffers;
        ASSERT_EQ(CompressPngRows(m.image, {}, buffers), PngEncodeResult::Ok);
        const std::string what = "content " + std::to_string(static_cast<int>(c.content));
        EXPECT_EQ(buffers.StreamDeflate(), c.expected) << what;
        ExpectDecodesExactly(m, {}, what);
    }
    // The 16-bit original stays with libdeflate, whatever it shows.
    const Image original = MakeImage(PngPixels::Rgba16, 901, 150, 0, Content::Desktop);
    PngBuffers buffers;
    ASSERT_EQ(CompressPngRows(original.image, {}, buffers), PngEncodeResult::Ok);
    EXPECT_EQ(buffers.StreamDeflate(), PngDeflate::Libdeflate);
}

} // namespace
