// The PNG writer against WIC's own decoder: file format, pixel bytes, free names, clean failures.
#include "output/PngWriter.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ShotTestSupport.h"
#include "support/LogCapture.h"

namespace {

// A BGRA image whose rows carry padding: every pixel distinct, alpha running through 0..255.
struct PaddedImage {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pitch;
    std::vector<std::uint8_t> bytes;

    PaddedImage(std::uint32_t w, std::uint32_t h, std::uint32_t padding, std::uint8_t seed)
        : width(w), height(h), pitch(w * 4 + padding), bytes(std::size_t(pitch) * h, 0xAB) {
        static const std::uint8_t kAlpha[] = {0, 1, 77, 128, 254, 255, 3};
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = &bytes[std::size_t(y) * pitch + x * 4];
                p[0] = static_cast<std::uint8_t>(seed + x * 40 + 1);
                p[1] = static_cast<std::uint8_t>(seed + y * 70 + 2);
                p[2] = static_cast<std::uint8_t>(seed + 200 - x * 10 - y);
                p[3] = kAlpha[(x + y * w) % 7];
            }
        }
    }

    // The rows without their padding, as a decoder hands them back.
    std::vector<std::uint8_t> Packed() const {
        std::vector<std::uint8_t> out(std::size_t(width) * 4 * height);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = bytes[i / (width * 4) * pitch + i % (width * 4)];
        }
        return out;
    }

    bool Write(const std::wstring& path, std::wstring* writtenPath = nullptr) const {
        return WritePng(bytes.data(), pitch, width, height, path, writtenPath);
    }
};

class PngWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_FALSE(folder_.path().empty());
    }
    void TearDown() override { CoUninitialize(); }

    std::wstring In(const std::wstring& name) const { return folder_.path() + L"\\" + name; }
    std::vector<std::wstring> Files() const { return ListFolder(folder_.path()); }

    TempFolder folder_;
};

TEST_F(PngWriterTest, WritesRgbaPngWithoutRowPadding) {
    const PaddedImage image(5, 3, 12, 0);
    std::wstring written;
    LogCapture log;
    ASSERT_TRUE(image.Write(In(L"a.png"), &written));
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(written, In(L"a.png"));
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"a.png"});

    const DecodedPng png = DecodePng(In(L"a.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 5u);
    EXPECT_EQ(png.height, 3u);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colorType, 6);
    EXPECT_EQ(png.interlace, 0);
    // Alpha values other than 255 come back as they went in, and no padding byte gets in.
    EXPECT_EQ(png.bgra, image.Packed());
}

TEST_F(PngWriterTest, TakenNameGetsNextFreeNumberAndEarlierFilesStay) {
    const PaddedImage first(4, 2, 0, 0);
    const PaddedImage second(4, 2, 0, 50);
    const PaddedImage third(3, 1, 4, 100);
    std::wstring written;
    ASSERT_TRUE(first.Write(In(L"s_HDR.png"), &written));
    EXPECT_EQ(written, In(L"s_HDR.png"));
    const std::vector<std::uint8_t> firstBytes = ReadFileBytes(In(L"s_HDR.png"));
    ASSERT_FALSE(firstBytes.empty());

    ASSERT_TRUE(second.Write(In(L"s_HDR.png"), &written));
    EXPECT_EQ(written, In(L"s_HDR_2.png"));
    ASSERT_TRUE(third.Write(In(L"s_HDR.png"), &written));
    EXPECT_EQ(written, In(L"s_HDR_3.png"));

    EXPECT_EQ(Files(), (std::vector<std::wstring>{L"s_HDR.png", L"s_HDR_2.png", L"s_HDR_3.png"}));
    EXPECT_EQ(ReadFileBytes(In(L"s_HDR.png")), firstBytes);
    EXPECT_EQ(DecodePng(In(L"s_HDR_2.png")).bgra, second.Packed());
    EXPECT_EQ(DecodePng(In(L"s_HDR_3.png")).bgra, third.Packed());
}

TEST_F(PngWriterTest, MissingFolderFailsSilentlyAndCreatesNothing) {
    const PaddedImage image(2, 2, 0, 0);
    LogCapture log;
    EXPECT_FALSE(image.Write(In(L"missing\\a.png")));
    EXPECT_EQ(log.Take(), "");
    EXPECT_TRUE(Files().empty());
}

TEST_F(PngWriterTest, FailureAfterOpeningLeavesNoFile) {
    const PaddedImage image(4, 4, 0, 0);
    struct Case {
        const char* what;
        std::uint32_t pitch;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {"no rows", image.pitch, 4, 0},
        {"no columns", image.pitch, 0, 4},
        {"pitch shorter than a row", 8, 4, 4},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(WritePng(image.bytes.data(), c.pitch, c.width, c.height, In(L"f.png")))
            << c.what;
        EXPECT_EQ(log.Take().rfind("[x] 写 PNG 失败 hr=0x", 0), 0u) << c.what;
        EXPECT_TRUE(Files().empty()) << c.what;
    }
}

TEST_F(PngWriterTest, FailedFinalCommitReportsItsResultAndLeavesNoFile) {
    const PaddedImage image(4, 4, 8, 0);
    ASSERT_TRUE(image.Write(In(L"g.png")));
    const std::vector<std::uint8_t> before = ReadFileBytes(In(L"g.png"));

    FailNextPngCommitForTesting(static_cast<std::int32_t>(0x80070070)); // disk full
    LogCapture log;
    EXPECT_FALSE(image.Write(In(L"g.png")));
    EXPECT_EQ(log.Take(), "[x] 写 PNG 失败 hr=0x80070070\n");
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"g.png"});
    EXPECT_EQ(ReadFileBytes(In(L"g.png")), before);

    // The failure was for one write only.
    EXPECT_TRUE(image.Write(In(L"g.png")));
    EXPECT_EQ(Files(), (std::vector<std::wstring>{L"g.png", L"g_2.png"}));
}

} // namespace
