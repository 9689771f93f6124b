// Filtering the rows, compressing them with libdeflate into one zlib stream, checking that
// stream, and the chunks of the file around it.
#include "output/PngEncode.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "output/PngChunks.h"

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

// One row of the caller's pixels as the file stores them: RGBA bytes, or big-endian RGB samples.
void StoreRow(const std::uint8_t* source, std::uint32_t width, PngPixels format,
              std::uint8_t* out) {
    if (format == PngPixels::Bgra8) {
        for (std::uint32_t x = 0; x < width; ++x, source += 4, out += 4) {
            out[0] = source[2];
            out[1] = source[1];
            out[2] = source[0];
            out[3] = source[3];
        }
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x, source += 8, out += 6) {
        std::uint16_t rgb[3];
        std::memcpy(rgb, source, sizeof rgb);
        for (int c = 0; c < 3; ++c) {
            out[2 * c] = static_cast<std::uint8_t>(rgb[c] >> 8);
            out[2 * c + 1] = static_cast<std::uint8_t>(rgb[c]);
        }
    }
}

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// row filtered against prior (the row above as stored, zeros for the first) into out.
void FilterRow(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
               std::size_t size, std::size_t bpp, std::uint8_t* out) {
    switch (filter) {
    case PngFilter::None:
        std::memcpy(out, row, size);
        return;
    case PngFilter::Sub:
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
        }
        return;
    case PngFilter::Up:
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
        }
        return;
    case PngFilter::Average:
        for (std::size_t i = 0; i < bpp && i < size; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - (prior[i] >> 1));
        }
        for (std::size_t i = bpp; i < size; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
        }
        return;
    case PngFilter::Paeth:
        for (std::size_t i = 0; i < bpp && i < size; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - Paeth(0, prior[i], 0));
        }
        for (std::size_t i = bpp; i < size; ++i) {
            out[i] =
                static_cast<std::uint8_t>(row[i] - Paeth(row[i - bpp], prior[i], prior[i - bpp]));
        }
        return;
    }
}

struct Compressor {
    libdeflate_compressor* compressor = nullptr;
    libdeflate_decompressor* decompressor = nullptr;
    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    ~Compressor() {
        libdeflate_free_compressor(compressor);
        libdeflate_free_decompressor(decompressor);
    }
};

// Resizes without throwing; false when the memory is not there.
bool Reserve(std::vector<std::uint8_t>& bytes, std::size_t size) {
    try {
        bytes.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

PngEncodeResult CompressPngRows(const PngImage& image, const PngEncodeSettings& settings,
                                std::vector<std::uint8_t>& stream) {
    stream.clear();
    if (image.pixels == nullptr || image.width == 0 || image.height == 0 || image.width > kPngMax ||
        image.height > kPngMax ||
        std::size_t(image.rowPitch) < std::size_t(image.width) * SourcePixelSize(image.format)) {
        return PngEncodeResult::Refused;
    }
    const std::size_t bpp = StoredPixelSize(image.format);
    const std::size_t rowSize = std::size_t(image.width) * bpp;
    // One filter byte in front of every row.
    const std::size_t lineSize = rowSize + 1;
    if (lineSize > SIZE_MAX / image.height) {
        return PngEncodeResult::Refused;
    }
    const std::size_t filteredSize = lineSize * image.height;

    PngChoice choice = {settings.level, settings.filter};
    if (settings.level < 0) {
        choice = image.format == PngPixels::Bgra8 ? kPng8BitChoice : kPng16BitChoice;
    }
    Compressor codec;
    codec.compressor = libdeflate_alloc_compressor(choice.level);
    codec.decompressor = libdeflate_alloc_decompressor();
    if (codec.compressor == nullptr || codec.decompressor == nullptr) {
        return PngEncodeResult::NoEncoder;
    }
    // Not zeroed: every byte is written before it is read, and zeroing a 4K frame costs as much
    // as filtering it.
    std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[filteredSize]);
    std::vector<std::uint8_t> rows;
    if (!filtered || !Reserve(rows, rowSize * 2)) {
        return PngEncodeResult::NoMemory;
    }
    // The row above starts as zeros, as PNG has it for the first row.
    std::uint8_t* prior = rows.data();
    std::uint8_t* current = rows.data() + rowSize;
    std::memset(prior, 0, rowSize);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        if (y % kBandRows == 0 && settings.keepGoing && !settings.keepGoing()) {
            return PngEncodeResult::Abandoned;
        }
        StoreRow(image.pixels + std::size_t(y) * image.rowPitch, image.width, image.format,
                 current);
        std::uint8_t* line = filtered.get() + std::size_t(y) * lineSize;
        line[0] = static_cast<std::uint8_t>(choice.filter);
        FilterRow(choice.filter, current, prior, rowSize, bpp, line + 1);
        std::swap(prior, current);
    }
    rows = {};
    if (settings.keepGoing && !settings.keepGoing()) {
        return PngEncodeResult::Abandoned;
    }

    const std::uint32_t adler = libdeflate_adler32(1, filtered.get(), filteredSize);
    // A screenshot's stream is a third of its rows or less: half of them is tried first, and only
    // an image that does not fit (noise) is compressed again into the worst case's room. So a
    // writer holds far less memory beside the shot's pixels.
    std::size_t compressed = 0;
    const std::size_t bound = libdeflate_zlib_compress_bound(codec.compressor, filteredSize);
    const std::size_t first = std::min(bound, filteredSize / 2 + 1024);
    for (const std::size_t room : {first, bound}) {
        if (!Reserve(stream, room)) {
            stream.clear();
            return PngEncodeResult::NoMemory;
        }
        compressed = libdeflate_zlib_compress(codec.compressor, filtered.get(), filteredSize,
                                              stream.data(), stream.size());
        if (compressed != 0 || room == bound) {
            break;
        }
    }
    if (compressed == 0) {
        stream.clear();
        return PngEncodeResult::Compressor;
    }
    stream.resize(compressed);
    if (settings.streamEdit) {
        settings.streamEdit(stream);
    }

    // The check decompresses over the filtered rows, which are no longer needed: the stream's own
    // Adler-32 must match the rows it came from and cover exactly as many bytes.
    std::size_t restored = 0;
    const bool intact =
        stream.size() >= 6 &&
        (std::uint32_t(stream[stream.size() - 4]) << 24 |
         std::uint32_t(stream[stream.size() - 3]) << 16 |
         std::uint32_t(stream[stream.size() - 2]) << 8 |
         std::uint32_t(stream[stream.size() - 1])) == adler &&
        libdeflate_zlib_decompress(codec.decompressor, stream.data(), stream.size(), filtered.get(),
                                   filteredSize, &restored) == LIBDEFLATE_SUCCESS &&
        restored == filteredSize;
    if (!intact) {
        stream.clear();
        return PngEncodeResult::Malformed;
    }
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
    std::vector<std::uint8_t> stream;
    const PngEncodeResult encoded = CompressPngRows(image, settings, stream);
    if (result != nullptr) {
        *result = encoded;
    }
    if (encoded != PngEncodeResult::Ok) {
        return {};
    }
    std::vector<std::uint8_t> png = PngFileStart(image, extraChunks);
    for (std::size_t at = 0; at < stream.size(); at += kPngIdatSize) {
        const std::size_t size =
            stream.size() - at < kPngIdatSize ? stream.size() - at : kPngIdatSize;
        std::uint8_t head[8];
        std::uint8_t crc[4];
        MakeIdatFrame(stream.data() + at, size, head, crc);
        png.insert(png.end(), head, head + 8);
        png.insert(png.end(), stream.begin() + std::ptrdiff_t(at),
                   stream.begin() + std::ptrdiff_t(at + size));
        png.insert(png.end(), crc, crc + 4);
    }
    png.insert(png.end(), kIend, kIend + kPngFileEndSize);
    return png;
}
