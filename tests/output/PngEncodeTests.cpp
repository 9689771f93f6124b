// The encoder's file layout and its refusals: signature, IHDR, the added chunks before the image
// data, IDAT chunks of bounded size, IEND, every CRC; bad images, abandonment, the buffers a
// writer keeps.
#include "output/PngEncode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PngTestSupport.h"
#include "output/PngChunks.h"

namespace {

struct Pixels {
    PngImage image;
    std::vector<std::uint8_t> bytes;
};

Pixels Make(PngPixels format, std::uint32_t width, std::uint32_t height) {
    Pixels p;
    const std::uint32_t size = format == PngPixels::Bgra8 ? 4 : 8;
    p.bytes.resize(std::size_t(width) * size * height);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : p.bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    p.image = {p.bytes.data(), width * size, width, height, format};
    return p;
}

TEST(PngEncode, FileIsSignatureIhdrAddedChunksImageDataAndIend) {
    struct Case {
        PngPixels format;
        std::uint8_t depth;
        std::uint8_t colourType;
    };
    for (const Case c : {Case{PngPixels::Bgra8, 8, 6}, Case{PngPixels::Rgba16, 16, 2}}) {
        const Pixels p = Make(c.format, 300, 7);
        Bytes extra = MakePqCicpChunk();
        const Bytes clli = MakeClliChunk(1000.0, 200.0);
        extra.insert(extra.end(), clli.begin(), clli.end());
        const Bytes file = EncodePng(p.image, extra);
        const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        ASSERT_GT(file.size(), 8u);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), signature);
        const std::vector<PngChunk> chunks = ReadChunks(file);
        ASSERT_EQ(Types(chunks),
                  (std::vector<std::string>{"IHDR", "cICP", "cLLI", "IDAT", "IEND"}));
        const Bytes ihdr = {0, 0, 0x01, 0x2C, 0, 0, 0, 7, c.depth, c.colourType, 0, 0, 0};
        EXPECT_EQ(chunks[0].data, ihdr);
        EXPECT_EQ(Bytes(file.begin() + 33, file.begin() + 33 + std::ptrdiff_t(extra.size())),
                  extra);
        for (const PngChunk& chunk : chunks) {
            EXPECT_TRUE(chunk.crcOk) << chunk.type;
        }
        EXPECT_TRUE(chunks.back().data.empty());
        // Nothing after IEND.
        EXPECT_EQ(Bytes(file.end() - 12, file.end()),
                  (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    }
}

// A stream larger than one chunk's share is split: full chunks, then the rest; the zlib header
// says deflate and every row starts with the chosen filter.
TEST(PngEncode, LongStreamsGoInFullIdatChunksThenTheRest) {
    const Pixels p = Make(PngPixels::Bgra8, 1024, 700); // noise: about 2.9 MB of stream
    const Bytes file = EncodePng(p.image, {});
    const std::vector<PngChunk> chunks = ReadChunks(file);
    ASSERT_GE(chunks.size(), 5u);
    std::size_t idats = 0;
    Bytes stream;
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        ASSERT_EQ(chunks[i].type, "IDAT");
        EXPECT_TRUE(chunks[i].crcOk);
        if (i + 2 < chunks.size()) {
            EXPECT_EQ(chunks[i].data.size(), kPngIdatSize) << i;
        }
        stream.insert(stream.end(), chunks[i].data.begin(), chunks[i].data.end());
        ++idats;
    }
    EXPECT_GE(idats, 3u);
    EXPECT_LE(chunks[chunks.size() - 2].data.size(), kPngIdatSize);
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(stream[0] & 0x0F, 8) << "deflate";
    EXPECT_EQ(((stream[0] << 8) | stream[1]) % 31, 0) << "zlib header check";
}

TEST(PngEncode, ImagesThatCannotBeStoredAreRefused) {
    const Pixels p = Make(PngPixels::Rgba16, 4, 4);
    struct Case {
        const char* what;
        const std::uint8_t* pixels;
        std::uint32_t pitch;
        std::uint32_t width;
        std::uint32_t height;
        PngPixels format;
    };
    const Case cases[] = {
        {"no pixels", nullptr, 32, 4, 4, PngPixels::Rgba16},
        {"no rows", p.bytes.data(), 32, 4, 0, PngPixels::Rgba16},
        {"no columns", p.bytes.data(), 32, 0, 4, PngPixels::Rgba16},
        {"pitch shorter than a 16-bit row", p.bytes.data(), 31, 4, 4, PngPixels::Rgba16},
        {"pitch shorter than an 8-bit row", p.bytes.data(), 15, 4, 4, PngPixels::Bgra8},
        {"wider than PNG allows", p.bytes.data(), 32, 0x80000000u, 1, PngPixels::Bgra8},
        {"taller than PNG allows", p.bytes.data(), 32, 4, 0x80000000u, PngPixels::Bgra8},
    };
    PngBuffers buffers;
    const Pixels good = Make(PngPixels::Bgra8, 4, 4);
    for (const Case& c : cases) {
        // A stream from before is no answer to this image.
        ASSERT_EQ(CompressPngRows(good.image, {}, buffers), PngEncodeResult::Ok);
        const PngImage image = {c.pixels, c.pitch, c.width, c.height, c.format};
        EXPECT_EQ(CompressPngRows(image, {}, buffers), PngEncodeResult::Refused) << c.what;
        EXPECT_EQ(buffers.StreamSize(), 0u) << c.what;
        EXPECT_EQ(buffers.Stream(), nullptr) << c.what;
    }
}

// Asked before every band of 64 rows and once before the compression; a no stops at once.
TEST(PngEncode, KeepGoingIsAskedBetweenBandsAndANoAbandons) {
    const Pixels p = Make(PngPixels::Bgra8, 8, 200);
    int asked = 0;
    PngEncodeSettings settings;
    settings.keepGoing = [&] { return ++asked > 0; };
    PngBuffers buffers;
    ASSERT_EQ(CompressPngRows(p.image, settings, buffers), PngEncodeResult::Ok);
    EXPECT_EQ(asked, 4 + 1); // rows 0, 64, 128, 192, then before the compression
    for (const int stopAt : {1, 3, 5}) {
        asked = 0;
        settings.keepGoing = [&] { return ++asked < stopAt; };
        EXPECT_EQ(CompressPngRows(p.image, settings, buffers), PngEncodeResult::Abandoned)
            << stopAt;
        EXPECT_EQ(asked, stopAt);
        EXPECT_EQ(buffers.StreamSize(), 0u);
    }
}

// A writer's buffers kept from a large image to a smaller one and back give the same streams as
// fresh ones, hold no more than the room counted for the largest, and FitTo lets go of what is
// larger than the next shot was counted for.
TEST(PngEncode, KeptBuffersGiveTheSameStreamsWithinTheirRoom) {
    const Pixels large = Make(PngPixels::Rgba16, 300, 90);
    const Pixels small = Make(PngPixels::Bgra8, 50, 7);
    const auto fresh = [](const Pixels& p) {
        PngBuffers own;
        EXPECT_EQ(CompressPngRows(p.image, {}, own), PngEncodeResult::Ok);
        return Bytes(own.Stream(), own.Stream() + own.StreamSize());
    };
    PngBuffers kept;
    for (const Pixels* p : {&large, &small, &large, &small}) {
        ASSERT_EQ(CompressPngRows(p->image, {}, kept), PngEncodeResult::Ok);
        EXPECT_EQ(Bytes(kept.Stream(), kept.Stream() + kept.StreamSize()), fresh(*p));
        EXPECT_LE(kept.HeldBytes(), PngRoomFor(300, 90, PngPixels::Rgba16).Total());
    }
    const PngRoom smallRoom = PngRoomFor(50, 7, PngPixels::Bgra8);
    kept.FitTo(smallRoom);
    EXPECT_LE(kept.HeldBytes(), smallRoom.Total());
    ASSERT_EQ(CompressPngRows(small.image, {}, kept), PngEncodeResult::Ok);
    EXPECT_LE(kept.HeldBytes(), smallRoom.Total());
    EXPECT_EQ(Bytes(kept.Stream(), kept.Stream() + kept.StreamSize()), fresh(small));
    kept.Release();
    EXPECT_EQ(kept.HeldBytes(), 0u);
}

} // namespace
