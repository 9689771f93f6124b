// The JPEG writer against WIC's JPEG decoder: the base image's pixels, the gain map behind it that
// WIC's frame 0 ignores, free names beside the HDR original's, and a line for every failed step
// with no file left behind.
#include "output/JpegWriter.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ShotTestSupport.h"
#include "UltraHdrParser.h"
#include "output/OutputMessages.h"
#include "output/ShotFile.h"
#include "support/LogCapture.h"

namespace {

// Both sides are even, so the half-size gain map in SetUp is exactly 100 x 60.
constexpr std::uint32_t kWidth = 200;
constexpr std::uint32_t kHeight = 120;

// Smooth shading with a bright window and a few sharp lines, like a game's menu.
std::vector<std::uint8_t> MenuImage() {
    std::vector<std::uint8_t> bgra(std::size_t(kWidth) * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &bgra[(std::size_t(y) * kWidth + x) * 4];
            // Lines lie on rows 0, 20, 40, 60, 80 and 100, from x = 41 to 159. Their sharp edges
            // are the hard part for JPEG.
            const bool line = y % 20 == 0 && x > 40 && x < 160;
            // The shading stays within a byte at the far corner (199, 119): blue 139, green 149,
            // red 169.
            p[0] = static_cast<std::uint8_t>(line ? 250 : 40 + x / 2);
            p[1] = static_cast<std::uint8_t>(line ? 250 : 30 + y);
            p[2] = static_cast<std::uint8_t>(line ? 250 : 90 + (x + y) / 4);
            p[3] = 255;
        }
    }
    return bgra;
}

// Peak signal-to-noise ratio over B, G and R, leaving out alpha, which JPEG does not store. If
// every value is off by 4, the result is 10 * log10(65025 / 16), about 36.1 dB. Equal images would
// divide by zero and get 99 instead. So would empty ones, and a length difference is ignored, so
// callers must compare sizes first.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 != 3) {
            const double d = double(a[i]) - b[i];
            sum += d * d;
            ++n;
        }
    }
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sum);
}

class JpegWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_FALSE(folder_.path().empty());
        pixels_ = MenuImage();
        map_.width = kWidth / 2;
        map_.height = kHeight / 2;
        // A flat map is enough: these tests look at where the map lies and whether the base image
        // survives it, not at the map's contents.
        map_.pixels.assign(std::size_t(map_.width) * map_.height, 200);
        map_.values.gainMapMax = 2.0;
        map_.values.offsetSdr = map_.values.offsetHdr = 1.0 / 64;
        map_.values.hdrCapacityMax = 2.0;
    }
    void TearDown() override { CoUninitialize(); }

    std::wstring In(const std::wstring& name) const { return folder_.path() + L"\\" + name; }
    std::vector<std::wstring> Files() const { return ListFolder(folder_.path()); }
    // Holds a pointer into pixels_, so pixels_ must not be resized while the image is in use. The
    // pitch is 800 bytes.
    JpegImage Image() const {
        return {pixels_.data(), kWidth * 4, kWidth, kHeight, JpegPixels::Bgra8};
    }

    TempFolder folder_;
    std::vector<std::uint8_t> pixels_;
    GainMap map_;
};

TEST_F(JpegWriterTest, WicDecodesTheBaseImageOfAFileWithAGainMap) {
    std::wstring written;
    LogCapture log;
    ASSERT_TRUE(WriteJpeg(Image(), &map_, 90, In(L"a.jpg"), &written));
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(written, In(L"a.jpg"));
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"a.jpg"});
    // The file holds the map behind the base image, where the MPF index says.
    const std::vector<std::uint8_t> file = ReadFileBytes(In(L"a.jpg"));
    const JpegSegments primary = ReadJpegSegments(file);
    ASSERT_TRUE(primary.hasMpf);
    const MpfIndex index = ReadMpfIndex(primary.mpf);
    ASSERT_EQ(index.entries.size(), 2u);
    // The two sizes add up to the whole file, so no bytes are left over that the index doesn't
    // account for.
    EXPECT_EQ(index.entries[0].size + index.entries[1].size, file.size());

    UINT width = 0;
    UINT height = 0;
    const std::vector<std::uint8_t> decoded = DecodeWithWic(In(L"a.jpg"), &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    // Psnr would quietly compare only the shorter length, so a size mismatch has to stop the test
    // here.
    ASSERT_EQ(decoded.size(), pixels_.size());
    const double psnr = Psnr(decoded, pixels_);
    std::printf("WIC's decode of the base image at quality 90: PSNR %.2f dB\n", psnr);
    // 35 dB is a mean squared error of about 20.6, or roughly 4.5 levels out of 255 per channel.
    EXPECT_GE(psnr, 35.0);
}

TEST_F(JpegWriterTest, TakenNamesGetNumbersAndAnOriginalsNameCountsAsTaken) {
    std::wstring written;
    ASSERT_TRUE(WriteJpeg(Image(), nullptr, 90, In(L"s.jpg"), &written));
    const std::vector<std::uint8_t> first = ReadFileBytes(In(L"s.jpg"));
    // The lower quality gives different bytes, so the comparison below would notice if s.jpg had
    // been overwritten.
    ASSERT_TRUE(WriteJpeg(Image(), nullptr, 60, In(L"s.jpg"), &written));
    EXPECT_EQ(written, In(L"s_2.jpg"));
    EXPECT_EQ(ReadFileBytes(In(L"s.jpg")), first);
    // An original left under number 3 keeps number 3 from a shot that has an original to come.
    ASSERT_TRUE(WriteJpeg(Image(), nullptr, 90, In(L"s_3_PQ.png"), &written));
    // s.jpg and s_2.jpg are taken. s_3.jpg is free, but with the suffix the writer also looks for
    // s_3_PQ.png and finds it, so it moves on to 4. Only that file's name matters; it holds a
    // JPEG.
    ASSERT_TRUE(WriteJpeg(Image(), nullptr, 90, In(L"s.jpg"), &written, L"_PQ"));
    EXPECT_EQ(written, In(L"s_4.jpg"));
    EXPECT_EQ(Files(),
              (std::vector<std::wstring>{L"s.jpg", L"s_2.jpg", L"s_3_PQ.png", L"s_4.jpg"}));
}

TEST_F(JpegWriterTest, EveryFailedStepSaysSoAndLeavesNoFile) {
    struct Case {
        JpegWriteStep step;
        const char* line;
    } cases[] = {
        {JpegWriteStep::Folder, MSG_JPEG_FOLDER_FAILED},
        {JpegWriteStep::TempFile, MSG_JPEG_TEMP_FILE_FAILED},
        {JpegWriteStep::Memory, MSG_JPEG_MEMORY_FAILED},
        {JpegWriteStep::FileWrite, MSG_JPEG_FILE_WRITE_FAILED},
        {JpegWriteStep::Move, MSG_JPEG_MOVE_FAILED},
    };
    for (const Case& c : cases) {
        FailNextJpegStepForTesting(c.step, static_cast<std::int32_t>(0x80070070)); // disk full
        LogCapture log;
        EXPECT_FALSE(WriteJpeg(Image(), &map_, 90, In(L"f.jpg")));
        char want[200];
        // The message is a printf format. One without a place for the code simply ignores the
        // extra argument.
        std::snprintf(want, sizeof want, c.line, 0x80070070u);
        EXPECT_EQ(log.Take(), std::string(want) + "\n");
        // An empty folder rules out a leftover temporary file as well as the final one.
        EXPECT_TRUE(Files().empty());
    }
    // Pixels that cannot be encoded fail before anything reaches the disk.
    JpegImage bad = Image();
    // Four bytes is one pixel, where a row needs 800. The expected 0x80070057 is the system's
    // "invalid argument".
    bad.rowPitch = 4;
    LogCapture log;
    EXPECT_FALSE(WriteJpeg(bad, nullptr, 90, In(L"f.jpg")));
    char want[200];
    std::snprintf(want, sizeof want, MSG_JPEG_PIXELS_FAILED, 0x80070057u);
    EXPECT_EQ(log.Take(), std::string(want) + "\n");
    EXPECT_TRUE(Files().empty());
}

TEST_F(JpegWriterTest, AnAbandonedWriteLeavesNothingAndSaysNothing) {
    int asked = 0;
    // The writer calls this while it works. Abandoning on the second call, not the first, stops a
    // write that has already passed one check.
    ResumeShotWritesForTesting([&asked] {
        if (++asked == 2) {
            AbandonShotWrites();
        }
    });
    LogCapture log;
    // This and the checks below are EXPECT, not ASSERT, so that the reset at the end always runs.
    EXPECT_FALSE(WriteJpeg(Image(), &map_, 90, In(L"g.jpg")));
    // Unlike a failed step, an abandoned write logs no line.
    EXPECT_EQ(log.Take(), "");
    EXPECT_TRUE(Files().empty());
    // Replaces the callback, which refers to the local counter, before that goes out of scope, and
    // lets later tests write again.
    ResumeShotWritesForTesting();
}

} // namespace
