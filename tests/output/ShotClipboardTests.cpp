// --clip through Wine's real clipboard: the file's bytes as "PNG", the pixels as CF_DIBV5, the
// retries while another thread holds it, and a failure that leaves the file alone.
#include "output/ShotClipboard.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "output/PngWriter.h"
#include "output/ShotJob.h"
#include "output/ShotTestSupport.h"
#include "output/ShotWrite.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

namespace {

// A 3x2 image whose every byte differs, so that a turned or shifted row shows.
std::vector<std::uint8_t> TestPixels() {
    std::vector<std::uint8_t> bgra(3 * 2 * 4);
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        bgra[i] = static_cast<std::uint8_t>(10 + i * 7);
    }
    return bgra;
}

// What the clipboard holds in format; empty when it has nothing there.
std::vector<std::uint8_t> ClipboardData(unsigned format) {
    std::vector<std::uint8_t> data;
    if (OpenClipboard(nullptr) == 0) {
        ADD_FAILURE() << "the clipboard cannot be opened to read it";
        return data;
    }
    if (HANDLE block = GetClipboardData(format)) {
        if (const void* bytes = GlobalLock(block)) {
            const auto* first = static_cast<const std::uint8_t*>(bytes);
            data.assign(first, first + GlobalSize(block));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return data;
}

// The clipboard's PNG, cut to the file's length: a global block may be rounded up.
std::vector<std::uint8_t> ClipboardPng(std::size_t fileSize) {
    std::vector<std::uint8_t> png = ClipboardData(PngClipboardFormat());
    if (png.size() > fileSize) {
        png.resize(fileSize);
    }
    return png;
}

class ShotClipboard : public ::testing::Test {
  protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }

    // A written 3x2 shot in the test's folder; its path.
    std::wstring WriteTestPng(const wchar_t* name, std::uint8_t level = 0) {
        std::vector<std::uint8_t> bgra = TestPixels();
        bgra[0] = level;
        std::wstring written;
        EXPECT_TRUE(WritePng(bgra.data(), 12, 3, 2, folder_.path() + L"\\" + name, &written));
        return written;
    }

    TempFolder folder_;
};

} // namespace

TEST_F(ShotClipboard, HoldsTheFilesBytesAsPngAndThePixelsAsDibV5) {
    const std::vector<std::uint8_t> bgra = TestPixels();
    const std::wstring path = WriteTestPng(L"shot.png", bgra[0]);
    const std::vector<std::uint8_t> file = ReadFileBytes(path);
    ASSERT_FALSE(file.empty());
    LogCapture log;
    EXPECT_TRUE(PutShotOnClipboard(path, bgra.data(), 3, 2, NextClipboardOrder()));
    EXPECT_EQ(log.Take(), "");
    EXPECT_EQ(ClipboardPng(file.size()), file);

    const std::vector<std::uint8_t> dib = ClipboardData(CF_DIBV5);
    ASSERT_GE(dib.size(), sizeof(BITMAPV5HEADER) + bgra.size());
    BITMAPV5HEADER header = {};
    std::memcpy(&header, dib.data(), sizeof(header));
    EXPECT_EQ(header.bV5Size, sizeof(BITMAPV5HEADER));
    EXPECT_EQ(header.bV5Width, 3);
    EXPECT_EQ(header.bV5Height, 2); // bottom-up
    EXPECT_EQ(header.bV5BitCount, 32);
    EXPECT_EQ(header.bV5Compression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(header.bV5RedMask, 0x00FF0000u);
    EXPECT_EQ(header.bV5GreenMask, 0x0000FF00u);
    EXPECT_EQ(header.bV5BlueMask, 0x000000FFu);
    EXPECT_EQ(header.bV5AlphaMask, 0xFF000000u);
    EXPECT_EQ(header.bV5CSType, 0x73524742u); // 'sRGB'
    // The bottom row first.
    const std::uint8_t* rows = dib.data() + sizeof(header);
    EXPECT_EQ(std::vector<std::uint8_t>(rows, rows + 12),
              std::vector<std::uint8_t>(bgra.begin() + 12, bgra.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(rows + 12, rows + 24),
              std::vector<std::uint8_t>(bgra.begin(), bgra.begin() + 12));
    // Released once filled: anyone can open it now.
    ASSERT_NE(OpenClipboard(nullptr), 0);
    CloseClipboard();
}

TEST_F(ShotClipboard, AnotherHolderIsWaitedForBrieflyThenTheFailureIsNamedAndTheFileStays) {
    struct Case {
        const char* what;
        bool put; // let go as the copy begins, or held until it has given up
    };
    const Case cases[] = {
        {"held for a moment", true},
        {"held for longer than the retries", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = WriteTestPng(n++ == 0 ? L"a.png" : L"b.png", 99);
        const std::vector<std::uint8_t> file = ReadFileBytes(path);
        // The last shot that did reach the clipboard.
        const std::wstring earlier = WriteTestPng(L"earlier.png", 7);
        const std::vector<std::uint8_t> bgra = TestPixels();
        ASSERT_TRUE(PutShotOnClipboard(earlier, bgra.data(), 3, 2, NextClipboardOrder()));
        const std::vector<std::uint8_t> earlierFile = ReadFileBytes(earlier);

        Gate opened;
        Gate letGo;
        std::thread holder([&opened, &letGo, &c] {
            const bool held = OpenClipboard(nullptr) != 0;
            opened.Open();
            if (!held) {
                return;
            }
            if (c.put) {
                // Let go once the copy has made the window it opens the clipboard with, as it
                // starts trying: its retries are all the time the holder takes.
                EXPECT_TRUE(WaitUntil([] {
                    return FindWindowExW(HWND_MESSAGE, nullptr, L"ZunoClipboardOwner", nullptr) !=
                           nullptr;
                }));
            } else {
                EXPECT_TRUE(letGo.Wait());
            }
            CloseClipboard();
        });
        ASSERT_TRUE(opened.Wait());
        LogCapture log;
        const bool put = PutShotOnClipboard(path, bgra.data(), 3, 2, NextClipboardOrder());
        letGo.Open();
        const std::string out = log.Take();
        holder.join();
        EXPECT_EQ(put, c.put);
        if (c.put) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(ClipboardPng(file.size()), file);
        } else {
            EXPECT_EQ(out.rfind("[!] 复制到剪贴板失败 hr=0x8", 0), 0u) << out;
            EXPECT_EQ(out.size(), std::string("[!] 复制到剪贴板失败 hr=0x80070005\n").size())
                << out;
            EXPECT_EQ(ClipboardPng(earlierFile.size()), earlierFile);
        }
        EXPECT_EQ(ReadFileBytes(path), file);
    }
}

TEST_F(ShotClipboard, AShotTakenEarlierNeverReplacesALaterOne) {
    const std::vector<std::uint8_t> bgra = TestPixels();
    const std::uint64_t first = NextClipboardOrder();
    const std::uint64_t second = NextClipboardOrder();
    EXPECT_GT(second, first);
    const std::wstring later = WriteTestPng(L"later.png", 2);
    const std::wstring sooner = WriteTestPng(L"sooner.png", 1);
    ASSERT_TRUE(PutShotOnClipboard(later, bgra.data(), 3, 2, second));
    // The earlier press finished writing last; the clipboard keeps the later one.
    EXPECT_TRUE(PutShotOnClipboard(sooner, bgra.data(), 3, 2, first));
    const std::vector<std::uint8_t> laterFile = ReadFileBytes(later);
    EXPECT_EQ(ClipboardPng(laterFile.size()), laterFile);
}

TEST_F(ShotClipboard, AMissingFileIsAFailedCopyWithItsReason) {
    const std::vector<std::uint8_t> bgra = TestPixels();
    LogCapture log;
    EXPECT_FALSE(PutShotOnClipboard(folder_.path() + L"\\gone.png", bgra.data(), 3, 2,
                                    NextClipboardOrder()));
    EXPECT_EQ(log.Take(), "[!] 复制到剪贴板失败 hr=0x80070002\n");
}

TEST_F(ShotClipboard, WriteShotPutsTheWrittenFileThereOnlyWithClip) {
    for (const bool clip : {false, true}) {
        SCOPED_TRACE(clip);
        // Something else first, so that a shot that did not go there shows.
        const std::wstring marker = WriteTestPng(clip ? L"m2.png" : L"m1.png", 5);
        const std::vector<std::uint8_t> bgra = TestPixels();
        ASSERT_TRUE(PutShotOnClipboard(marker, bgra.data(), 3, 2, NextClipboardOrder()));
        ShotJob job;
        job.path = folder_.path() + (clip ? L"\\clip.png" : L"\\noclip.png");
        job.width = 3;
        job.height = 2;
        job.pixels = TestPixels();
        job.pixels[0] = 200;
        job.clip = clip;
        job.clipOrder = clip ? NextClipboardOrder() : 0;
        LogCapture log;
        ASSERT_TRUE(WriteShot(job));
        log.Take();
        const std::vector<std::uint8_t> expected = ReadFileBytes(clip ? job.path : marker);
        EXPECT_EQ(ClipboardPng(expected.size()), expected);
    }
}

TEST_F(ShotClipboard, AJpegShotGoesThereAsJfifBesideItsPixels) {
    const std::wstring marker = WriteTestPng(L"m.png", 5);
    const std::vector<std::uint8_t> bgra = TestPixels();
    ASSERT_TRUE(PutShotOnClipboard(marker, bgra.data(), 3, 2, NextClipboardOrder()));
    ShotJob job;
    job.path = folder_.path() + L"\\clip.jpg";
    job.width = 3;
    job.height = 2;
    job.pixels = TestPixels();
    job.jpeg = true;
    job.clip = true;
    job.clipOrder = NextClipboardOrder();
    LogCapture log;
    ASSERT_TRUE(WriteShot(job));
    EXPECT_EQ(Lines(log.Take()).size(), 1u);
    // The file's bytes under the name Chromium and Office read JPEG by, and no PNG left beside it.
    EXPECT_EQ(JpegClipboardFormat(), RegisterClipboardFormatW(L"JFIF"));
    const std::vector<std::uint8_t> file = ReadFileBytes(job.path);
    ASSERT_GT(file.size(), 2u);
    std::vector<std::uint8_t> jfif = ClipboardData(JpegClipboardFormat());
    ASSERT_GE(jfif.size(), file.size());
    jfif.resize(file.size());
    EXPECT_EQ(jfif, file);
    EXPECT_TRUE(ClipboardData(PngClipboardFormat()).empty());
    const std::vector<std::uint8_t> dib = ClipboardData(CF_DIBV5);
    ASSERT_GE(dib.size(), sizeof(BITMAPV5HEADER) + bgra.size());
    const std::uint8_t* rows = dib.data() + sizeof(BITMAPV5HEADER);
    EXPECT_EQ(std::vector<std::uint8_t>(rows + 12, rows + 24),
              std::vector<std::uint8_t>(job.pixels.begin(), job.pixels.begin() + 12));
}

// Run by ClipboardX11Test.sh, which then reads the X11 clipboard from the host: the shot must stay
// there for other programs once this process has ended.
TEST_F(ShotClipboard, LeavesAShotForTheX11Clipboard) {
    wchar_t target[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"ZUNO_CLIPBOARD_SHOT", target, MAX_PATH) == 0) {
        GTEST_SKIP() << "only for ClipboardX11Test.sh, which names the file";
    }
    ShotJob job;
    job.path = target;
    job.width = 3;
    job.height = 2;
    job.pixels = TestPixels();
    // Pixels of this run only, so that what an earlier run left on the clipboard cannot pass.
    const std::uint64_t now = GetTickCount64() ^ (std::uint64_t(GetCurrentProcessId()) << 32);
    std::memcpy(job.pixels.data(), &now, sizeof(now));
    job.clip = true;
    job.clipOrder = NextClipboardOrder();
    ASSERT_TRUE(WriteShot(job));
}
