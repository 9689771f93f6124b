// The HDR PNG writer against WIC's own decoder and the file's bytes: 16-bit values, the HDR chunks
// and their place, the name, clean failures.
#include "output/HdrPngWriter.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "PngTestSupport.h"
#include "ShotTestSupport.h"
#include "common/ComRelease.h"
#include "output/PngChunks.h"
#include "support/LogCapture.h"

namespace {

// A 16-bit RGBA image whose rows carry padding (0xABCD values); the values differ in both bytes
// and include 0, 65535 and byte-swapped pairs, so a lost or swapped byte shows.
struct PaddedImage16 : Rgba16Image {
    // Fills every pixel with values worked out from its place, so a shifted row, a swapped channel
    // or padding read as pixels changes the decoded result. The arithmetic is unsigned and the
    // casts keep the low 16 bits, so running past either end wraps and is well defined: with seed
    // 0, pixel 34 of a 7 x 5 image has alpha 65535 - 34 * 3001 = -36499, stored as 29037.
    PaddedImage16(std::uint32_t w, std::uint32_t h, std::uint32_t paddingValues, std::uint16_t seed)
        : Rgba16Image(w, h, paddingValues, 0xABCD) {
        static const std::uint16_t kEdges[] = {0x0000, 0xFFFF, 0x00FF, 0xFF00, 0x1234, 0x3412};
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint16_t* p = Pixel(x, y);
                // One step right adds 4099 (0x1003) and one step down adds 257 (0x0101), so both
                // bytes change each time.
                p[0] = static_cast<std::uint16_t>(seed + x * 4099 + y * 257);
                p[1] = static_cast<std::uint16_t>(seed + 60000 - x * 1031 - y * 7);
                // The index runs on across rows: in a 7 wide image the second row starts at 7 % 6
                // = 1, with 0xFFFF. An image needs at least six pixels to hold all the edge
                // values.
                p[2] = kEdges[(x + y * w) % 6];
                // Alpha differs from pixel to pixel although the file drops it, so colour that was
                // scaled by alpha would not match.
                p[3] = static_cast<std::uint16_t>(65535 - seed - (x + y * w) * 3001);
            }
        }
    }

    // The pitch is in bytes and includes the padding. A null writtenPath is for tests that don't
    // need the name back.
    bool Write(const std::wstring& path, const HdrImageInfo& info,
               std::wstring* writtenPath = nullptr) const {
        return WriteHdrPng(values.data(), pitch, width, height, path, info, writtenPath);
    }
};

// A display as DXGI_OUTPUT_DESC1 could describe it, and light levels of an image.
HdrImageInfo KnownDisplay() {
    // The chromaticities don't all fall on whole steps of 0.00002, which tests rounding: red y
    // 0.3203125 is 16015.6 steps and must be stored as 16016, where cutting off would give 16015.
    HdrImageInfo info;
    info.displayKnown = true;
    info.redPrimary[0] = 0.6796875f;
    info.redPrimary[1] = 0.3203125f;
    info.greenPrimary[0] = 0.2656250f;
    info.greenPrimary[1] = 0.6904297f;
    info.bluePrimary[0] = 0.1503906f;
    info.bluePrimary[1] = 0.0595703f;
    info.whitePoint[0] = 0.3134766f;
    info.whitePoint[1] = 0.3291016f;
    info.maxLuminance = 603.698f;
    info.minLuminance = 0.05f;
    info.maxCllNits = 1234.5;
    info.maxFallNits = 321.25;
    return info;
}

// What KnownDisplay's mDCV and cLLI hold.
const Bytes kKnownMdcv = {
    0x84, 0xC0, 0x3E, 0x90, // red 33984, 16016 (steps of 0.00002)
    0x33, 0xE1, 0x86, 0xD9, // green 13281, 34521
    0x1D, 0x60, 0x0B, 0xA3, // blue 7520, 2979
    0x3D, 0x3A, 0x40, 0x47, // white 15674, 16455
    0x00, 0x5C, 0x1D, 0xF4, // 6,036,980 x 0.0001 nits
    0x00, 0x00, 0x01, 0xF4, // 500
};
// Both numbers are big-endian, the brightest value first and the frame average second: 1234.5 nits
// / 0.0001 = 12,345,000 = 0x00BC5EA8.
const Bytes kKnownClli = {
    0x00, 0xBC, 0x5E, 0xA8, // 12,345,000 x 0.0001 nits
    0x00, 0x31, 0x04, 0xD4, // 3,212,500
};

// Gives each test its own folder and a WIC factory for decoding what the writer made.
class HdrPngWriterTest : public testing::Test {
  protected:
    // COM must be started before the factory is created. A failed ASSERT here skips the test's
    // body, but TearDown still runs and balances CoInitializeEx.
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_FALSE(folder_.path().empty());
        ASSERT_TRUE(
            SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IWICImagingFactory, factory_.putVoid())));
    }
    void TearDown() override {
        // The factory has to go before CoUninitialize. Left to the member's destructor, it would
        // be released after COM had shut down.
        factory_.reset();
        CoUninitialize();
    }

    // What WIC's decoder must give back for image: every R, G and B value exactly, no alpha.
    static std::vector<std::uint16_t> Expected(const PaddedImage16& image) {
        // The test on i % 4 below relies on Packed giving four values per pixel with no padding
        // between rows.
        const std::vector<std::uint16_t> rgba = image.Packed();
        std::vector<std::uint16_t> rgb;
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            if (i % 4 != 3) {
                rgb.push_back(rgba[i]);
            }
        }
        return rgb;
    }
    std::vector<std::uint16_t> Decode(const std::wstring& path, UINT* width = nullptr,
                                      UINT* height = nullptr) const {
        return DecodeFile48(factory_.get(), path, width, height);
    }

    std::wstring In(const std::wstring& name) const { return folder_.path() + L"\\" + name; }
    // Lists the whole folder, so a temporary file left behind fails a comparison just as a wrong
    // name does.
    std::vector<std::wstring> Files() const { return ListFolder(folder_.path()); }

    TempFolder folder_;
    ComTemp<IWICImagingFactory> factory_;
};

TEST_F(HdrPngWriterTest, WritesEvery16BitValueExactlyWithoutRowPadding) {
    // The 35 pixels go through all six edge values, and the odd width with padding makes a wrong
    // row length show from the second row on.
    const PaddedImage16 image(7, 5, 6, 0);
    std::wstring written;
    LogCapture log;
    ASSERT_TRUE(image.Write(In(L"a.png"), KnownDisplay(), &written));
    // A write that succeeds logs nothing.
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(written, In(L"a.png"));
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"a.png"});

    const DecodedPng header = DecodePng(In(L"a.png"));
    EXPECT_EQ(header.width, 7u);
    EXPECT_EQ(header.height, 5u);
    EXPECT_EQ(header.bitDepth, 16);
    // Colour type 2 is RGB without alpha, which is why Expected leaves out every fourth value.
    EXPECT_EQ(header.colorType, 2);
    EXPECT_EQ(header.interlace, 0);

    UINT width = 0;
    UINT height = 0;
    const std::vector<std::uint16_t> decoded = Decode(In(L"a.png"), &width, &height);
    EXPECT_EQ(width, 7u);
    EXPECT_EQ(height, 5u);
    EXPECT_EQ(decoded, Expected(image));
}

TEST_F(HdrPngWriterTest, HdrChunksStandBetweenIhdrAndTheImageData) {
    const PaddedImage16 image(4, 3, 2, 500);
    ASSERT_TRUE(image.Write(In(L"c.png"), KnownDisplay()));
    const std::vector<PngChunk> chunks = ReadChunks(ReadFileBytes(In(L"c.png")));
    const std::vector<std::string> types = Types(chunks);
    // Five leading chunks and IEND are the least a good file has. Stopping here keeps the
    // iterators and the chunk indexes below within range.
    ASSERT_GE(types.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 5),
              (std::vector<std::string>{"IHDR", "cICP", "mDCV", "cLLI", "IDAT"}));
    EXPECT_EQ(types.back(), "IEND");
    // The comparison above sees only the first five chunks; counting also finds a second copy
    // further on.
    for (const char* type : {"cICP", "mDCV", "cLLI"}) {
        EXPECT_EQ(std::count(types.begin(), types.end(), type), 1) << type;
    }
    for (const PngChunk& c : chunks) {
        EXPECT_TRUE(c.crcOk) << c.type;
    }

    const Bytes file = ReadFileBytes(In(L"c.png"));
    // The whole chunk as it stands in the file: length, type, four data bytes and CRC, each four
    // bytes long. The CRC is written out, so this check doesn't lean on the reader's own CRC code.
    const Bytes cicp = {0x00, 0x00, 0x00, 0x04, 0x63, 0x49, 0x43, 0x50,
                        0x09, 0x10, 0x00, 0x01, 0x4D, 0x23, 0x23, 0xFE};
    ASSERT_GE(file.size(), 33 + cicp.size());
    // Offset 33 is the first byte after the 8-byte signature and IHDR, which takes 4 + 4 + 13 + 4
    // = 25 bytes.
    EXPECT_EQ(Bytes(file.begin() + 33, file.begin() + 33 + std::ptrdiff_t(cicp.size())), cicp);
    EXPECT_EQ(chunks[2].data, kKnownMdcv);
    EXPECT_EQ(chunks[3].data, kKnownClli);

    // The decoder reads the pixels past the added chunks.
    EXPECT_EQ(Decode(In(L"c.png")), Expected(image));
}

TEST_F(HdrPngWriterTest, MdcvIsLeftOutWithoutAPlausibleDisplayVolume) {
    const PaddedImage16 image(3, 2, 0, 9);
    // It must be constexpr: the lambda that uses it may not capture, or it would not convert to
    // the plain function pointer in Case.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        void (*change)(HdrImageInfo&);
    };
    // Some cases sit right at a limit. The white point's x of 0.7 is a valid coordinate but lies
    // beyond red's 0.6797, the largest x of the three primaries, so it is outside their triangle.
    // A minimum equal to the maximum is refused too, not only a higher one. NaN makes every
    // ordered comparison false, so a check that only looks for values too low or too high would
    // let it through.
    const Case cases[] = {
        {"display unknown", [](HdrImageInfo& i) { i.displayKnown = false; }},
        {"no peak luminance", [](HdrImageInfo& i) { i.maxLuminance = 0.0f; }},
        {"primaries and white point zero",
         [](HdrImageInfo& i) {
             // A default HdrImageInfo stands for a caller that set displayKnown and the luminances
             // but never filled in the chromaticities.
             const HdrImageInfo zero;
             std::copy(zero.redPrimary, zero.redPrimary + 2, i.redPrimary);
             std::copy(zero.greenPrimary, zero.greenPrimary + 2, i.greenPrimary);
             std::copy(zero.bluePrimary, zero.bluePrimary + 2, i.bluePrimary);
             std::copy(zero.whitePoint, zero.whitePoint + 2, i.whitePoint);
         }},
        {"white point not a number", [](HdrImageInfo& i) { i.whitePoint[0] = nan; }},
        {"green beyond 1", [](HdrImageInfo& i) { i.greenPrimary[1] = 1.5f; }},
        {"white point outside the primaries", [](HdrImageInfo& i) { i.whitePoint[0] = 0.7f; }},
        {"minimum as high as the maximum",
         [](HdrImageInfo& i) { i.minLuminance = i.maxLuminance; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a display that does get mDCV and spoils one thing, so the missing
        // chunk has a single cause.
        HdrImageInfo info = KnownDisplay();
        c.change(info);
        std::wstring written;
        ASSERT_TRUE(image.Write(In(L"u.png"), info, &written)) << c.what;
        const std::vector<PngChunk> chunks = ReadChunks(ReadFileBytes(written));
        // The next case writes to the same name, and a taken name fails the write.
        DeleteFileW(written.c_str());
        const std::vector<std::string> types = Types(chunks);
        ASSERT_GE(types.size(), 4u) << c.what;
        EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
                  (std::vector<std::string>{"IHDR", "cICP", "cLLI", "IDAT"}))
            << c.what;
        EXPECT_EQ(std::count(types.begin(), types.end(), "mDCV"), 0) << c.what;
        // With mDCV gone, cLLI moves up to index 2. It stays in the file because the light levels
        // belong to the image, not to the display.
        EXPECT_EQ(chunks[2].data, kKnownClli) << c.what;
    }
}

// The added chunks are the file's only word on colour: a viewer must not be told sRGB as well.
TEST_F(HdrPngWriterTest, TheFileHoldsNothingButTheHdrChunksAndTheImage) {
    const PaddedImage16 image(5, 3, 2, 44);
    ASSERT_TRUE(image.Write(In(L"w.png"), KnownDisplay()));
    const std::vector<PngChunk> chunks = ReadChunks(ReadFileBytes(In(L"w.png")));
    const std::vector<std::string> types = Types(chunks);
    ASSERT_GE(types.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 5),
              (std::vector<std::string>{"IHDR", "cICP", "mDCV", "cLLI", "IDAT"}));
    // Larger images may need several IDAT chunks, so those are allowed up to the last chunk. With
    // exactly six chunks the loop has nothing to check.
    for (std::size_t i = 5; i + 1 < types.size(); ++i) {
        EXPECT_EQ(types[i], "IDAT") << i;
    }
    EXPECT_EQ(types.back(), "IEND");
    EXPECT_EQ(Decode(In(L"w.png")), Expected(image));
}

// The original's name is its shot's: another number would break the pair.
TEST_F(HdrPngWriterTest, TakenNameFailsTheWriteAndTheFileThereStays) {
    const PaddedImage16 first(2, 2, 0, 0);
    // Another size and seed than the first image, so overwriting the file would change its bytes.
    const PaddedImage16 second(3, 1, 4, 70);
    std::wstring written;
    ASSERT_TRUE(first.Write(In(L"s_HDR_PQ.png"), KnownDisplay(), &written));
    EXPECT_EQ(written, In(L"s_HDR_PQ.png"));
    const Bytes firstBytes = ReadFileBytes(In(L"s_HDR_PQ.png"));

    LogCapture log;
    EXPECT_FALSE(second.Write(In(L"s_HDR_PQ.png"), KnownDisplay(), &written));
    // 0x80070050 is the system's "file exists" error (80) as an HRESULT.
    EXPECT_EQ(log.Take(), "[x] 写 PNG 失败 hr=0x80070050\n");
    // Neither a numbered second file nor a temporary one may appear.
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"s_HDR_PQ.png"});
    EXPECT_EQ(ReadFileBytes(In(L"s_HDR_PQ.png")), firstBytes);
}

TEST_F(HdrPngWriterTest, SetUpFailuresSayWhichStepFailedAndLeaveNoFile) {
    const PaddedImage16 image(2, 2, 0, 0);
    struct Case {
        const char* what;
        const wchar_t* name;
        bool failStep;
        PngWriteStep step;
        std::uint32_t hr;
        const char* line;
    };
    // The missing folder is a real failure, so its step and hr go unused; the others are injected.
    // The memory line carries no hr, unlike its neighbours.
    const Case cases[] = {
        {"missing folder", L"missing\\a.png", false, PngWriteStep::Stream, 0,
         "[x] HDR 原图：创建临时文件失败 hr=0x80070003\n"},
        {"no memory for the stream", L"a.png", true, PngWriteStep::Stream, 0x8007000E,
         "[x] HDR 原图：分配内存流失败\n"},
        {"encoder does not start", L"a.png", true, PngWriteStep::Encoder, 0x88982F50,
         "[x] HDR 原图：启动 PNG 编码器失败 hr=0x88982F50\n"},
    };
    for (const Case& c : cases) {
        if (c.failStep) {
            // Armed again for each case, since one injected failure serves one write. The codes
            // are kept unsigned because 0x8007000E does not fit a signed 32-bit value without a
            // cast.
            FailNextHdrPngStepForTesting(c.step, static_cast<std::int32_t>(c.hr));
        }
        LogCapture log;
        EXPECT_FALSE(image.Write(In(c.name), KnownDisplay())) << c.what;
        EXPECT_EQ(log.Take(), c.line) << c.what;
        EXPECT_TRUE(Files().empty()) << c.what;
    }
    // Each failure was for one write only.
    EXPECT_TRUE(image.Write(In(L"a.png"), KnownDisplay()));
}

TEST_F(HdrPngWriterTest, EncoderRefusalLeavesNoFile) {
    const PaddedImage16 image(4, 4, 0, 0);
    struct Case {
        const char* what;
        std::uint32_t pitch;
        std::uint32_t width;
        std::uint32_t height;
    };
    // The image has no padding, so its real pitch is 4 pixels * 8 bytes = 32; a pitch of 16 covers
    // only half a row.
    const Case cases[] = {
        {"no rows", image.pitch, 4, 0},
        {"no columns", image.pitch, 0, 4},
        {"pitch shorter than a row", 16, 4, 4},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Called directly, because image.Write always passes the image's own size and pitch.
        EXPECT_FALSE(WriteHdrPng(image.values.data(), c.pitch, c.width, c.height, In(L"f.png"),
                                 KnownDisplay()))
            << c.what;
        // rfind with position 0 tests for a prefix. The code after it is left open, so any failing
        // result will do.
        EXPECT_EQ(log.Take().rfind("[x] 写 PNG 失败 hr=0x", 0), 0u) << c.what;
        EXPECT_TRUE(Files().empty()) << c.what;
    }
}

TEST_F(HdrPngWriterTest, FailedFileWriteReportsItsResultAndLeavesNoFile) {
    const PaddedImage16 image(4, 4, 8, 0);
    ASSERT_TRUE(image.Write(In(L"g.png"), KnownDisplay()));
    const Bytes before = ReadFileBytes(In(L"g.png"));

    // Fails with the header and the chunks already in the temporary file.
    FailNextHdrPngStepForTesting(PngWriteStep::FileWrite,
                                 static_cast<std::int32_t>(0x80070070)); // disk full
    LogCapture log;
    EXPECT_FALSE(image.Write(In(L"g.png"), KnownDisplay()));
    // The name g.png is taken as well, yet the disk-full code is reported and not 0x80070050:
    // writing the data fails before the taken name matters.
    EXPECT_EQ(log.Take(), "[x] 写 PNG 失败 hr=0x80070070\n");
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"g.png"});
    EXPECT_EQ(ReadFileBytes(In(L"g.png")), before);

    // The failure was for one write only.
    EXPECT_TRUE(image.Write(In(L"g2.png"), KnownDisplay()));
    // g2.png is used because g.png still exists and would fail the write by itself.
    EXPECT_EQ(Files(), (std::vector<std::wstring>{L"g.png", L"g2.png"}));
}

} // namespace
