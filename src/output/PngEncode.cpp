// Storing and filtering the rows, compressing them with libdeflate into one zlib stream, and the
// chunks of the file around it.
#include "output/PngEncode.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#endif

#include "output/PngChunks.h"
#include "output/ScreenDeflate.h"

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kIend[kPngFileEndSize] = {0,   0,   0,    0,    'I',  'E',
                                                 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
// PNG's four-byte sizes go up to 2^31 - 1.
constexpr std::uint32_t kPngMax = 0x7FFFFFFFu;
// Small enough that an abandoned 4K shot stops within a few milliseconds, large enough that the
// question costs nothing beside the filtering.
constexpr std::uint32_t kBandRows = 64;

// Bytes of one pixel as stored.
std::size_t StoredPixelSize(PngPixels format) {
    return format == PngPixels::Bgra8 ? 4 : 6;
}

// Bytes of one pixel as the caller holds it.
std::size_t SourcePixelSize(PngPixels format) {
    return format == PngPixels::Bgra8 ? 4 : 8;
}

void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// B and R change places in four pixels at once: the 32-bit lanes are B | G << 8 | R << 16 | A
// << 24.
std::uint32_t StoreBgraBlocks(const std::uint8_t* source, std::uint32_t width, std::uint8_t* out) {
    const __m128i rb = _mm_set1_epi32(0x00FF00FF);
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4, source += 16, out += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i both = _mm_and_si128(v, rb);
        const __m128i swapped = _mm_or_si128(_mm_slli_epi32(both, 16), _mm_srli_epi32(both, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_andnot_si128(rb, v), swapped));
    }
    return x;
}

// Two pixels at once: every 16-bit sample turns big-endian, and each pixel's eight bytes go out
// where the next pixel's six start, so its alpha is overwritten (the row has room behind it).
std::uint32_t StoreRgba16Blocks(const std::uint8_t* source, std::uint32_t width,
                                std::uint8_t* out) {
    std::uint32_t x = 0;
    for (; x + 2 <= width; x += 2, source += 16, out += 12) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i swapped = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), swapped);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_srli_si128(swapped, 8));
    }
    return x;
}
#else
std::uint32_t StoreBgraBlocks(const std::uint8_t*, std::uint32_t, std::uint8_t*) {
    return 0;
}

std::uint32_t StoreRgba16Blocks(const std::uint8_t*, std::uint32_t, std::uint8_t*) {
    return 0;
}
#endif

// Bytes a stored row may be written beyond its end (StoreRgba16Blocks' last alpha).
constexpr std::size_t kRowSlack = 16;

// One row of the caller's pixels as the file stores them: RGBA bytes, or big-endian RGB samples.
void StoreRow(const std::uint8_t* source, std::uint32_t width, PngPixels format,
              std::uint8_t* out) {
    if (format == PngPixels::Bgra8) {
        const std::uint32_t done = StoreBgraBlocks(source, width, out);
        source += std::size_t(done) * 4;
        out += std::size_t(done) * 4;
        for (std::uint32_t x = done; x < width; ++x, source += 4, out += 4) {
            out[0] = source[2];
            out[1] = source[1];
            out[2] = source[0];
            out[3] = source[3];
        }
        return;
    }
    const std::uint32_t done = StoreRgba16Blocks(source, width, out);
    source += std::size_t(done) * 8;
    out += std::size_t(done) * 6;
    for (std::uint32_t x = done; x < width; ++x, source += 8, out += 6) {
        std::uint16_t rgb[3];
        std::memcpy(rgb, source, sizeof rgb);
        for (int c = 0; c < 3; ++c) {
            out[2 * c] = static_cast<std::uint8_t>(rgb[c] >> 8);
            out[2 * c + 1] = static_cast<std::uint8_t>(rgb[c]);
        }
    }
}

// A block of bytes whose content is never kept from one use to the next; not zeroed, since every
// byte is written before it is read and zeroing a 4K frame costs as much as filtering it.
struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;

    // At least n bytes; false when the memory is not there. A smaller block goes first, so that
    // the old and the new are never held together.
    bool Hold(std::size_t n) {
        if (size >= n && bytes) {
            return true;
        }
        Drop();
        bytes.reset(new (std::nothrow) std::uint8_t[n]);
        if (!bytes) {
            return false;
        }
        size = n;
        return true;
    }
    void Drop() {
        bytes.reset();
        size = 0;
    }
};

// The sizes of an image's filtered rows; false for an image beyond PNG's limits.
bool FilteredSize(std::uint32_t width, std::uint32_t height, PngPixels format, std::size_t* rowSize,
                  std::size_t* filteredSize) {
    if (width == 0 || height == 0 || width > kPngMax || height > kPngMax) {
        return false;
    }
    const std::size_t bpp = StoredPixelSize(format);
    if (std::size_t(width) > (SIZE_MAX - kPngRowLead - kRowSlack) / 2 / bpp) {
        return false;
    }
    *rowSize = std::size_t(width) * bpp;
    // One filter byte in front of every row.
    const std::size_t lineSize = *rowSize + 1;
    if (lineSize > SIZE_MAX / height) {
        return false;
    }
    *filteredSize = lineSize * height;
    return true;
}

// The sample PerImage compresses with every filtering: kSampleBands bands of kSampleRows rows
// spread over the image, about a thirtieth of it, at libdeflate's fastest level.
constexpr std::uint32_t kSampleBands = 8;
constexpr std::uint32_t kSampleRows = 8;
constexpr int kSampleLevel = 1;
constexpr double kSampleGiveUp = 1.25;

// Filters row y of image into line (its filter byte first) as filter says; prior and current are
// stored rows' room, prior holding row y - 1 (zeros for the first) and current taking row y.
void FilterLine(const PngImage& image, PngFilter filter, std::uint32_t y, std::size_t rowSize,
                std::size_t bpp, const std::uint8_t* prior, std::uint8_t* current,
                std::uint8_t* line) {
    StoreRow(image.pixels + std::size_t(y) * image.rowPitch, image.width, image.format, current);
    if (filter == PngFilter::PerRow) {
        line[0] =
            static_cast<std::uint8_t>(FilterPngRowPerRow(current, prior, rowSize, bpp, line + 1));
        return;
    }
    line[0] = static_cast<std::uint8_t>(filter);
    FilterPngRow(filter, current, prior, rowSize, bpp, line + 1);
}

} // namespace

struct PngBuffers::Parts {
    Block filtered;
    Block stream;
    Block rows;
    std::size_t streamSize = 0;
    PngDeflate streamDeflate = PngDeflate::Libdeflate;
    libdeflate_compressor* compressor = nullptr;
    int level = -1;
    libdeflate_compressor* sampler = nullptr; // the sample's trials
    ScreenDeflate screen;

    ~Parts() {
        libdeflate_free_compressor(compressor);
        libdeflate_free_compressor(sampler);
    }
};

// The own encoder's tables fit beside libdeflate's two compressors (0.9 MB) in what is counted.
static_assert(ScreenDeflate::kHeldBytes + (std::uint64_t(1) << 20) <= kPngCodecBytes);

namespace {

// What the sample chose: the filtering for each encoder and the encoder.
struct SampleChoice {
    PngFilter filter = PngFilter::PerImage; // PerImage: the sample could not be compressed
    bool screen = false;
};

// The filtering and encoder for image: the candidates (the five filters and PerRow for PerImage,
// else the one filter) tried on a sample of its rows with the encoders deflate allows, the
// smallest kept (the first on a tie); for BySample, ScreenDeflate when the sample looks like a
// screen's and its best is within the margin of libdeflate's. The parts' blocks, already held
// for the image, are the room.
SampleChoice SampledChoice(const PngImage& image, PngFilter filter, PngDeflate deflate,
                           PngBuffers::Parts& parts, std::size_t rowSize, std::size_t bpp,
                           std::uint8_t* prior, std::uint8_t* current) {
    const bool tryLibdeflate = deflate != PngDeflate::Screen;
    const bool tryScreen = deflate != PngDeflate::Libdeflate;
    if (tryLibdeflate && parts.sampler == nullptr) {
        parts.sampler = libdeflate_alloc_compressor(kSampleLevel);
        if (parts.sampler == nullptr) {
            return {};
        }
    }
    const std::size_t lineSize = rowSize + 1;
    const std::uint32_t rows = std::min(kSampleRows, image.height);
    const std::uint32_t bands = std::min(kSampleBands, image.height / rows);
    std::uint8_t* const sample = parts.filtered.bytes.get();
    const auto filterSample = [&](PngFilter candidate) {
        std::uint8_t* line = sample;
        for (std::uint32_t band = 0; band < bands; ++band) {
            const std::uint32_t top = std::uint32_t(std::uint64_t(image.height) * band / bands);
            if (top == 0) {
                std::memset(prior, 0, rowSize);
            } else {
                StoreRow(image.pixels + std::size_t(top - 1) * image.rowPitch, image.width,
                         image.format, prior);
            }
            std::uint8_t* above = prior;
            std::uint8_t* row = current;
            for (std::uint32_t y = top; y < top + rows; ++y, line += lineSize) {
                FilterLine(image, candidate, y, rowSize, bpp, above, row, line);
                std::swap(above, row);
            }
        }
        return std::size_t(line - sample);
    };
    const PngFilter all[] = {PngFilter::None,    PngFilter::Sub,   PngFilter::Up,
                             PngFilter::Average, PngFilter::Paeth, PngFilter::PerRow};
    const bool perImage = filter == PngFilter::PerImage;
    const PngFilter* const first = perImage ? all : &filter;
    const PngFilter* const last = perImage ? all + sizeof all / sizeof all[0] : &filter + 1;
    PngFilter bestLibdeflate = PngFilter::PerImage;
    std::size_t smallestLibdeflate = SIZE_MAX;
    PngFilter sampled = PngFilter::PerImage; // what the sample block holds now
    std::size_t sampleSize = 0;
    for (const PngFilter* candidate = first; candidate != last && tryLibdeflate; ++candidate) {
        sampleSize = filterSample(*candidate);
        sampled = *candidate;
        const std::size_t size = libdeflate_zlib_compress(
            parts.sampler, sample, sampleSize, parts.stream.bytes.get(), parts.stream.size);
        if (size != 0 && size < smallestLibdeflate) {
            smallestLibdeflate = size;
            bestLibdeflate = *candidate;
        }
    }
    // Where libdeflate leaves more than a tenth of the sample, the rows are not runs and repeats
    // (rendered scenes, photographs: 20-40 %; text and windows: 0.3-1.5 %) and the own encoder,
    // without a general match finder, cannot be as small: it is not tried, and costs them nothing.
    const bool screenLike =
        !tryLibdeflate || double(smallestLibdeflate) <= double(sampleSize) * kPngScreenGate;
    if (!tryScreen || !screenLike) {
        return {bestLibdeflate, false};
    }
    PngFilter bestScreen = PngFilter::PerImage;
    std::size_t smallestScreen = SIZE_MAX;
    for (const PngFilter* candidate = first; candidate != last; ++candidate) {
        if (sampled != *candidate) {
            sampleSize = filterSample(*candidate);
            sampled = *candidate;
        }
        // Room as libdeflate's bound has it, not as large as the kept block happens to be, so
        // that a writer's history never changes its choice; against libdeflate, no more than
        // the margin allows (and the encoder's few bytes of slack), so that a losing trial stops
        // early.
        std::size_t room = libdeflate_zlib_compress_bound(nullptr, sampleSize);
        ScreenDeflateInput input = {sample, sampleSize, bpp, lineSize};
        if (tryLibdeflate && smallestLibdeflate != SIZE_MAX) {
            const double allowed = double(smallestLibdeflate) * kPngScreenMargin;
            room = std::min(room, std::size_t(allowed) + 64);
            // A trial running a quarter above libdeflate's pace gives up: a filter that does not
            // suit the image costs little.
            input.giveUpRatio = allowed / double(sampleSize) * kSampleGiveUp;
        }
        const std::size_t size = parts.screen.Compress(input, parts.stream.bytes.get(), room);
        if (size != 0 && size < smallestScreen) {
            smallestScreen = size;
            bestScreen = *candidate;
        }
    }
    const bool screen =
        bestScreen != PngFilter::PerImage &&
        (!tryLibdeflate || double(smallestScreen) <= double(smallestLibdeflate) * kPngScreenMargin);
    return {screen ? bestScreen : bestLibdeflate, screen};
}

} // namespace

PngBuffers::PngBuffers() : parts_(new Parts) {}

PngBuffers::~PngBuffers() = default;

const std::uint8_t* PngBuffers::Stream() const {
    return parts_->streamSize > 0 ? parts_->stream.bytes.get() : nullptr;
}

std::size_t PngBuffers::StreamSize() const {
    return parts_->streamSize;
}

PngDeflate PngBuffers::StreamDeflate() const {
    return parts_->streamDeflate;
}

std::uint64_t PngBuffers::HeldBytes() const {
    const bool codec =
        parts_->compressor != nullptr || parts_->rows.size > 0 || parts_->screen.HeldBytes() > 0;
    return std::uint64_t(parts_->filtered.size) + parts_->stream.size +
           (codec ? kPngCodecBytes : 0);
}

void PngBuffers::FitTo(const PngRoom& room) {
    parts_->streamSize = 0;
    if (parts_->filtered.size > room.filtered) {
        parts_->filtered.Drop();
    }
    if (parts_->stream.size > room.stream) {
        parts_->stream.Drop();
    }
}

void PngBuffers::Release() {
    parts_->streamSize = 0;
    parts_->filtered.Drop();
    parts_->stream.Drop();
    parts_->rows.Drop();
    libdeflate_free_compressor(parts_->compressor);
    parts_->compressor = nullptr;
    parts_->level = -1;
    libdeflate_free_compressor(parts_->sampler);
    parts_->sampler = nullptr;
    parts_->screen.Release();
}

PngRoom PngRoomFor(std::uint32_t width, std::uint32_t height, PngPixels format) {
    std::size_t rowSize = 0;
    std::size_t filteredSize = 0;
    if (!FilteredSize(width, height, format, &rowSize, &filteredSize)) {
        return {};
    }
    // Without a compressor libdeflate gives the bound of every level.
    return {filteredSize, libdeflate_zlib_compress_bound(nullptr, filteredSize)};
}

PngEncodeResult CompressPngRows(const PngImage& image, const PngEncodeSettings& settings,
                                PngBuffers& buffers) {
    PngBuffers::Parts& parts = *buffers.parts_;
    parts.streamSize = 0;
    std::size_t rowSize = 0;
    std::size_t filteredSize = 0;
    if (image.pixels == nullptr ||
        !FilteredSize(image.width, image.height, image.format, &rowSize, &filteredSize) ||
        std::size_t(image.rowPitch) < std::size_t(image.width) * SourcePixelSize(image.format)) {
        return PngEncodeResult::Refused;
    }
    const std::size_t bpp = StoredPixelSize(image.format);
    const std::size_t lineSize = rowSize + 1;

    PngChoice choice = {settings.level, settings.filter, settings.deflate};
    if (settings.level < 0) {
        choice = image.format == PngPixels::Bgra8 ? kPng8BitChoice : kPng16BitChoice;
    }
    if (parts.compressor == nullptr || parts.level != choice.level) {
        libdeflate_free_compressor(parts.compressor);
        parts.level = -1;
        parts.compressor = libdeflate_alloc_compressor(choice.level);
        if (parts.compressor == nullptr) {
            return PngEncodeResult::NoEncoder;
        }
        parts.level = choice.level;
    }
    // The stream's room is libdeflate's bound, so one compression always fits.
    const std::size_t room = libdeflate_zlib_compress_bound(nullptr, filteredSize);
    const std::size_t rowRoom = kPngRowLead + rowSize + kRowSlack;
    if (!parts.filtered.Hold(filteredSize) || !parts.stream.Hold(room) ||
        !parts.rows.Hold(rowRoom * 2)) {
        return PngEncodeResult::NoMemory;
    }
    // The row above starts as zeros, as PNG has it for the first row, and both rows have zeros
    // in front for the pixel left of the first.
    std::uint8_t* prior = parts.rows.bytes.get() + kPngRowLead;
    std::uint8_t* current = prior + rowRoom;
    std::memset(prior - kPngRowLead, 0, kPngRowLead + rowSize);
    std::memset(current - kPngRowLead, 0, kPngRowLead);
    std::uint8_t* const filtered = parts.filtered.bytes.get();
    PngFilter filter = choice.filter;
    bool screen = choice.deflate == PngDeflate::Screen;
    if (filter == PngFilter::PerImage || choice.deflate == PngDeflate::BySample) {
        const SampleChoice sampled =
            SampledChoice(image, filter, choice.deflate, parts, rowSize, bpp, prior, current);
        if (sampled.filter == PngFilter::PerImage) {
            return PngEncodeResult::NoEncoder;
        }
        filter = sampled.filter;
        screen = sampled.screen;
        std::memset(prior, 0, rowSize);
    }
    for (std::uint32_t y = 0; y < image.height; ++y) {
        if (y % kBandRows == 0 && settings.keepGoing && !settings.keepGoing()) {
            return PngEncodeResult::Abandoned;
        }
        FilterLine(image, filter, y, rowSize, bpp, prior, current,
                   filtered + std::size_t(y) * lineSize);
        std::swap(prior, current);
    }
    if (settings.keepGoing && !settings.keepGoing()) {
        return PngEncodeResult::Abandoned;
    }
    // One pass of either encoder, which computes the stream's Adler-32 on the way. ScreenDeflate
    // gives up only where its stream would not fit in libdeflate's bound; libdeflate then fits.
    std::size_t compressed = 0;
    if (screen) {
        compressed = parts.screen.Compress({filtered, filteredSize, bpp, lineSize},
                                           parts.stream.bytes.get(), room);
    }
    parts.streamDeflate = compressed != 0 ? PngDeflate::Screen : PngDeflate::Libdeflate;
    if (compressed == 0) {
        compressed = libdeflate_zlib_compress(parts.compressor, filtered, filteredSize,
                                              parts.stream.bytes.get(), parts.stream.size);
    }
    if (compressed == 0) {
        return PngEncodeResult::Compressor;
    }
    parts.streamSize = compressed;
    return PngEncodeResult::Ok;
}

std::vector<std::uint8_t> PngFileStart(const PngImage& image,
                                       const std::vector<std::uint8_t>& extraChunks) {
    std::vector<std::uint8_t> header(13);
    PutBigEndian32(header.data(), image.width);
    PutBigEndian32(header.data() + 4, image.height);
    const bool eightBit = image.format == PngPixels::Bgra8;
    header[8] = static_cast<std::uint8_t>(eightBit ? 8 : 16); // bit depth
    header[9] = static_cast<std::uint8_t>(eightBit ? 6 : 2);  // colour type: RGBA or RGB
    // Compression 0 (deflate), filter method 0, no interlace.
    std::vector<std::uint8_t> start(kSignature, kSignature + sizeof kSignature);
    const std::vector<std::uint8_t> ihdr = MakePngChunk("IHDR", header);
    start.insert(start.end(), ihdr.begin(), ihdr.end());
    start.insert(start.end(), extraChunks.begin(), extraChunks.end());
    return start;
}

void MakeIdatFrame(const std::uint8_t* data, std::size_t size, std::uint8_t (&head)[8],
                   std::uint8_t (&crc)[4]) {
    PutBigEndian32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, "IDAT", 4);
    const std::uint32_t typeCrc = libdeflate_crc32(0, head + 4, 4);
    PutBigEndian32(crc, libdeflate_crc32(typeCrc, data, size));
}

const std::uint8_t* PngFileEnd() {
    return kIend;
}

std::vector<std::uint8_t> EncodePng(const PngImage& image,
                                    const std::vector<std::uint8_t>& extraChunks,
                                    const PngEncodeSettings& settings, PngEncodeResult* result) {
    PngBuffers buffers;
    const PngEncodeResult encoded = CompressPngRows(image, settings, buffers);
    if (result != nullptr) {
        *result = encoded;
    }
    if (encoded != PngEncodeResult::Ok) {
        return {};
    }
    const std::uint8_t* stream = buffers.Stream();
    const std::size_t streamSize = buffers.StreamSize();
    std::vector<std::uint8_t> png = PngFileStart(image, extraChunks);
    for (std::size_t at = 0; at < streamSize; at += kPngIdatSize) {
        const std::size_t size = streamSize - at < kPngIdatSize ? streamSize - at : kPngIdatSize;
        std::uint8_t head[8];
        std::uint8_t crc[4];
        MakeIdatFrame(stream + at, size, head, crc);
        png.insert(png.end(), head, head + 8);
        png.insert(png.end(), stream + at, stream + at + size);
        png.insert(png.end(), crc, crc + 4);
    }
    png.insert(png.end(), kIend, kIend + kPngFileEndSize);
    return png;
}
