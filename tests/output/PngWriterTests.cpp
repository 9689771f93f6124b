// The 8-bit PNG writer against WIC's own decoder: file format, every pixel byte of every size,
// free names, and a line for every step that fails, with no file left behind.
#include "output/PngWriter.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PngTestSupport.h"
#include "ShotTestSupport.h"
#include "output/ShotFile.h"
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

// Sizes and contents a desktop can have, each decoded by WIC and compared byte for byte.
TEST_F(PngWriterTest, EverySizeAndContentDecodesExactly) {
    struct Case {
        const char* what;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t padding;
        int content; // 0 varied, 1 all black, 2 noise, 3 desktop-like
        bool screen; // the writer's own deflate encoder takes it (the sample says so)
    };
    const Case cases[] = {
        {"1x1", 1, 1, 0, 0, false},
        {"1x1 padded", 1, 1, 60, 2, false},
        {"odd width 3", 3, 7, 0, 0, false},
        {"odd width 1001", 1001, 67, 0, 2, false},
        {"padded rows", 333, 130, 256, 0, false},
        {"all black", 640, 129, 0, 1, true},
        {"desktop-like", 900, 150, 8, 3, true},
        {"noise", 517, 200, 12, 2, false},
        {"8K", 7680, 4320, 0, 0, false},
    };
    for (const Case& c : cases) {
        PaddedImage image(c.width, c.height, c.padding, 7);
        std::uint32_t state = 0x12345678u;
        for (std::uint32_t y = 0; y < c.height && c.content != 0; ++y) {
            std::uint8_t* row = &image.bytes[std::size_t(y) * image.pitch];
            for (std::uint32_t i = 0; i < c.width * 4; ++i) {
                state = state * 1664525u + 1013904223u;
                row[i] = c.content == 1 ? static_cast<std::uint8_t>(i % 4 == 3 ? 255 : 0)
                                        : static_cast<std::uint8_t>(state >> 24);
                if (c.content == 3) {
                    row[i] = DesktopByte(i / 4, y, int(i % 4));
                }
            }
        }
        std::wstring written;
        LogCapture log;
        PngBuffers buffers;
        ASSERT_TRUE(WritePng(image.bytes.data(), image.pitch, image.width, image.height,
                             In(L"t.png"), &written, {}, &buffers))
            << c.what;
        EXPECT_EQ(log.Take(), "") << c.what;
        EXPECT_EQ(buffers.StreamDeflate() == PngDeflate::Screen, c.screen) << c.what;
        const DecodedPng png = DecodePng(written);
        ASSERT_TRUE(png.ok) << c.what;
        EXPECT_EQ(png.bitDepth, 8) << c.what;
        EXPECT_EQ(png.colorType, 6) << c.what;
        EXPECT_TRUE(png.bgra == image.Packed()) << c.what;
        for (const PngChunk& chunk : ReadChunks(ReadFileBytes(written))) {
            EXPECT_TRUE(chunk.crcOk) << c.what << " " << chunk.type;
        }
        ASSERT_NE(DeleteFileW(written.c_str()), 0);
    }
}

TEST_F(PngWriterTest, MissingFolderOrAFileInItsPlaceFailsWithItsLineAndCreatesNothing) {
    const PaddedImage image(2, 2, 0, 0);
    HANDLE file = CreateFileW(In(L"file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    struct Case {
        const wchar_t* name;
        const char* line;
    };
    const Case cases[] = {
        {L"missing\\a.png", "[x] 写 PNG：文件夹不存在或不是文件夹 hr=0x80070002\n"},
        {L"file\\a.png", "[x] 写 PNG：文件夹不存在或不是文件夹 hr=0x8007010B\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(image.Write(In(c.name)));
        EXPECT_EQ(log.Take(), c.line);
        EXPECT_EQ(Files(), std::vector<std::wstring>{L"file"});
    }
}

TEST_F(PngWriterTest, PixelsThatCannotBeEncodedFailWithTheirLineAndLeaveNoFile) {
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
        EXPECT_EQ(log.Take(), "[x] 写 PNG：编码像素失败 hr=0x80070057\n") << c.what;
        EXPECT_TRUE(Files().empty()) << c.what;
    }
}

// Every step the system can refuse, each once: one line naming it with its HRESULT, no file, no
// temporary file, and the file that was there before stays as it was.
TEST_F(PngWriterTest, EveryFailedStepSaysWhichAndLeavesNoFile) {
    const PaddedImage image(4, 4, 8, 0);
    ASSERT_TRUE(image.Write(In(L"g.png")));
    const std::vector<std::uint8_t> before = ReadFileBytes(In(L"g.png"));
    struct Case {
        PngWriteStep step;
        std::uint32_t hr;
        const char* line;
    };
    const Case cases[] = {
        {PngWriteStep::Folder, 0x80070005, "[x] 写 PNG：文件夹不存在或不是文件夹 hr=0x80070005\n"},
        {PngWriteStep::TempFile, 0x80070005, "[x] 写 PNG：创建临时文件失败 hr=0x80070005\n"},
        {PngWriteStep::Stream, 0x8007000E, "[x] 写 PNG：分配内存流失败 hr=0x8007000E\n"},
        {PngWriteStep::Encoder, 0x8007000E, "[x] 写 PNG：启动 PNG 编码器失败 hr=0x8007000E\n"},
        // A full disk, once the start of the file is in it, and at its very end.
        {PngWriteStep::FileWrite, 0x80070070, "[x] 写 PNG：写文件失败 hr=0x80070070\n"},
        {PngWriteStep::Commit, 0x80070070, "[x] 写 PNG：提交文件失败 hr=0x80070070\n"},
        {PngWriteStep::Move, 0x80070005, "[x] 写 PNG：移入文件名失败 hr=0x80070005\n"},
    };
    for (const Case& c : cases) {
        FailNextPngStepForTesting(c.step, static_cast<std::int32_t>(c.hr));
        LogCapture log;
        EXPECT_FALSE(image.Write(In(L"g.png"))) << c.line;
        EXPECT_EQ(log.Take(), c.line);
        EXPECT_EQ(Files(), std::vector<std::wstring>{L"g.png"}) << c.line;
        EXPECT_EQ(ReadFileBytes(In(L"g.png")), before) << c.line;
    }
    // Each failure was for one write only.
    EXPECT_TRUE(image.Write(In(L"g.png")));
    EXPECT_EQ(Files(), (std::vector<std::wstring>{L"g.png", L"g_2.png"}));
}

// Abandoned between two bands of rows, as a second Ctrl+C does: no file, no temporary file, and
// no line from the writer (whoever abandoned it names the shot).
TEST_F(PngWriterTest, AnAbandonedWriteStopsBetweenBandsAndLeavesNothing) {
    // 16 bands; asked once for the temporary file, then before every band.
    const PaddedImage image(64, 1000, 0, 3);
    int asked = 0;
    ResumeShotWritesForTesting([&] {
        if (++asked == 5) {
            AbandonShotWrites();
        }
    });
    LogCapture log;
    const bool ok = image.Write(In(L"a.png"));
    const int askedAtEnd = asked;
    ResumeShotWritesForTesting();
    EXPECT_FALSE(ok);
    EXPECT_EQ(askedAtEnd, 5) << "the write went on after the answer was no";
    EXPECT_EQ(log.Take(), "");
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(image.Write(In(L"a.png")));
}

TEST_F(PngWriterTest, FailedFinalCommitReportsItsResultAndLeavesNoFile) {
    const PaddedImage image(4, 4, 8, 0);
    ASSERT_TRUE(image.Write(In(L"g.png")));
    const std::vector<std::uint8_t> before = ReadFileBytes(In(L"g.png"));

    FailNextPngCommitForTesting(static_cast<std::int32_t>(0x80070070)); // disk full
    LogCapture log;
    EXPECT_FALSE(image.Write(In(L"g.png")));
    EXPECT_EQ(log.Take(), "[x] 写 PNG：提交文件失败 hr=0x80070070\n");
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"g.png"});
    EXPECT_EQ(ReadFileBytes(In(L"g.png")), before);

    // The failure was for one write only.
    EXPECT_TRUE(image.Write(In(L"g.png")));
    EXPECT_EQ(Files(), (std::vector<std::wstring>{L"g.png", L"g_2.png"}));
}

} // namespace
