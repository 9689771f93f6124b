// The shot command end to end on Wine's device: fake duplication, pass-through test pipeline,
// the real capture, render pass and PNG writer, into a private profile folder.
#include "output/TakeShot.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ShotTestSupport.h"
#include "common/ComRelease.h"
#include "output/PngWriter.h"
#include "support/FakeDuplication.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "support/TestPipeline.h"

namespace {

using Pixel = std::array<std::uint8_t, 4>; // B, G, R, A

const char kStatsTail[] = "（SDR 白应在 200 以上，全白/全黑说明色彩判断有问题）";

std::string StatsLine(const char* mean, int peak) {
    return std::string("[i] 统计 均值=") + mean + " 峰值=" + std::to_string(peak) + "/255" +
           kStatsTail;
}

// The lines from the "[+] " line on; empty when there is none.
std::vector<std::string> FromEcho(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("[+] ", 0) == 0) {
            return std::vector<std::string>(lines.begin() + i, lines.end());
        }
    }
    return {};
}

// fragment_yyyymmdd_hhmmss_tail, with digits where the date and time go.
bool IsShotName(const std::wstring& name, const std::wstring& fragment, const std::wstring& tail) {
    const std::wstring digits = L"########_######";
    if (name.size() != fragment.size() + 1 + digits.size() + 1 + tail.size() ||
        name.compare(0, fragment.size() + 1, fragment + L"_") != 0 ||
        name.compare(name.size() - tail.size() - 1, tail.size() + 1, L"_" + tail) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const wchar_t c = name[fragment.size() + 1 + i];
        if (digits[i] == L'#' ? (c < L'0' || c > L'9') : c != digits[i]) {
            return false;
        }
    }
    return true;
}

// The narrow form of a wide text that holds ASCII only, as the temporary folders do.
std::string Ascii(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

class TakeShotTest : public testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_FALSE(profile_.path().empty());
        ASSERT_TRUE(CreateTestDevice(ctx_));
        ASSERT_TRUE(CreateTestPipeline(ctx_));
        dup_ = new FakeDuplication;
        ctx_.duplication = dup_;
        ASSERT_TRUE(ShowForegroundWindow(L"Shot Test"));
    }
    void TearDown() override {
        if (dup_ != nullptr) {
            EXPECT_EQ(dup_->faults, 0);
            EXPECT_EQ(dup_->textureRefsLeaked, 0);
        }
        ReleaseContext(ctx_);
        CoUninitialize();
    }

    // Queues a BGRA desktop image of w x h whose pixels come from colour(x, y).
    void PushBgraFrame(std::uint32_t w, std::uint32_t h,
                       const std::function<Pixel(std::uint32_t, std::uint32_t)>& colour) {
        std::vector<std::uint8_t> bytes = BgraBytes(w, h, colour);
        ComTemp<ID3D11Texture2D> image(
            CreateTestTexture(ctx_.device, w, h, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), w * 4));
        ASSERT_TRUE(image);
        dup_->PushFrame(image.get());
    }

    static std::vector<std::uint8_t>
    BgraBytes(std::uint32_t w, std::uint32_t h,
              const std::function<Pixel(std::uint32_t, std::uint32_t)>& colour) {
        std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const Pixel p = colour(x, y);
                for (int c = 0; c < 4; ++c) {
                    bytes[(std::size_t(y) * w + x) * 4 + c] = p[c];
                }
            }
        }
        return bytes;
    }

    struct Shot {
        bool ok;
        std::string out;
    };
    // One shot with the console captured: what TakeShot returned and what it printed.
    Shot Take(bool printStats, bool raw) {
        LogCapture log;
        const bool ok = TakeShot(ctx_, printStats, raw);
        return {ok, log.Take()};
    }

    std::wstring Zuno() const { return profile_.path() + L"\\Pictures\\ZUNO"; }
    std::vector<std::wstring> Shots() const { return ListFolder(Zuno()); }

    TempFolder profile_;
    ScopedProfile env_{profile_.path()};
    FakeLeakGuard leaks_;
    CaptureContext ctx_;
    FakeDuplication* dup_ = nullptr; // owned by ctx_
};

Pixel Varied(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(20 * x + 3), static_cast<std::uint8_t>(30 * y + 5),
            static_cast<std::uint8_t>(250 - 9 * x - 11 * y), static_cast<std::uint8_t>(40 * x)};
}

TEST_F(TakeShotTest, ToneMappedShotWritesFileEchoesPathThenStatistics) {
    PushBgraFrame(9, 8, Varied);
    const Shot shot = Take(true, false);
    const std::string& out = shot.out;
    ASSERT_TRUE(shot.ok) << shot.out;

    const std::vector<std::wstring> shots = Shots();
    ASSERT_EQ(shots.size(), 1u) << out;
    EXPECT_TRUE(IsShotName(shots[0], L"Shot_Test", L"SDR.png")) << Ascii(shots[0]);
    // Samples (0,0), (7,0), (0,7), (7,7): red 250, 187, 173, 110.
    EXPECT_EQ(FromEcho(out), (std::vector<std::string>{"[+] " + Ascii(Zuno() + L"\\" + shots[0]),
                                                       StatsLine("180.0", 250)}))
        << out;

    // The pass-through pipeline keeps the colours and makes the image opaque.
    const DecodedPng png = DecodePng(Zuno() + L"\\" + shots[0]);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.colorType, 6);
    EXPECT_EQ(png.bgra, BgraBytes(9, 8, [](std::uint32_t x, std::uint32_t y) {
                  Pixel p = Varied(x, y);
                  p[3] = 255;
                  return p;
              }));
}

TEST_F(TakeShotTest, RawShotStoresTheFrameByteForByte) {
    PushBgraFrame(9, 8, Varied);
    const Shot shot = Take(true, true);
    const std::string& out = shot.out;
    ASSERT_TRUE(shot.ok) << shot.out;

    const std::vector<std::wstring> shots = Shots();
    ASSERT_EQ(shots.size(), 1u) << out;
    EXPECT_TRUE(IsShotName(shots[0], L"Shot_Test", L"SDR_raw.png")) << Ascii(shots[0]);
    EXPECT_EQ(FromEcho(out), (std::vector<std::string>{"[+] " + Ascii(Zuno() + L"\\" + shots[0]),
                                                       StatsLine("180.0", 250)}))
        << out;
    const DecodedPng png = DecodePng(Zuno() + L"\\" + shots[0]);
    ASSERT_TRUE(png.ok);
    // Alpha included: nothing went through the shader.
    EXPECT_EQ(png.bgra, BgraBytes(9, 8, Varied));
}

TEST_F(TakeShotTest, RawShotOfFloatFrameIsRefusedAfterTheFoldersExist) {
    const std::vector<std::uint8_t> zeros(8 * 8 * 8, 0);
    ComTemp<ID3D11Texture2D> image(
        CreateTestTexture(ctx_.device, 8, 8, DXGI_FORMAT_R16G16B16A16_FLOAT, zeros.data(), 8 * 8));
    ASSERT_TRUE(image);
    dup_->PushFrame(image.get());
    ctx_.colorMode = ColorMode::ScRgb;

    const Shot shot = Take(true, true);
    const std::vector<std::string> lines = Lines(shot.out);
    EXPECT_FALSE(shot.ok) << shot.out;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[!] raw 模式只支持 BGRA8 帧，当前 fmt=10");
    EXPECT_TRUE(IsDirectory(Zuno()));
    EXPECT_TRUE(Shots().empty());
}

TEST_F(TakeShotTest, StatisticsLineDescribesTheStoredImage) {
    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::function<Pixel(std::uint32_t, std::uint32_t)> colour;
        std::string line;
    };
    const Case cases[] = {
        {"7x7 gives one sample", 7, 7,
         [](std::uint32_t x, std::uint32_t y) -> Pixel {
             return {0, 0, static_cast<std::uint8_t>(x + y == 0 ? 100 : 255), 255};
         },
         StatsLine("100.0", 100)},
        {"blue", 16, 9,
         [](std::uint32_t, std::uint32_t) -> Pixel {
             return {255, 0, 0, 255};
         },
         StatsLine("0.0", 0)},
        {"white", 16, 9,
         [](std::uint32_t, std::uint32_t) -> Pixel {
             return {255, 255, 255, 255};
         },
         StatsLine("255.0", 255)},
    };
    for (const Case& c : cases) {
        PushBgraFrame(c.w, c.h, c.colour);
        const Shot shot = Take(true, false);
        const std::vector<std::string> lines = FromEcho(shot.out);
        ASSERT_TRUE(shot.ok) << c.what << shot.out;
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[1], c.line) << c.what;
    }
}

TEST_F(TakeShotTest, ChineseTitleIsEchoedAsUtf8) {
    ASSERT_TRUE(ShowForegroundWindow(L"\x622A\x56FE \x6D4B\x8BD5"));
    const std::wstring fragment = L"\x622A\x56FE_\x6D4B\x8BD5";
    PushBgraFrame(4, 4, Varied);
    const Shot shot = Take(false, false);
    ASSERT_TRUE(shot.ok) << shot.out;

    const std::vector<std::wstring> shots = Shots();
    ASSERT_EQ(shots.size(), 1u);
    ASSERT_TRUE(IsShotName(shots[0], fragment, L"SDR.png"));
    const std::string expected = "[+] " + Ascii(Zuno()) + "\\" +
                                 "\xE6\x88\xAA\xE5\x9B\xBE_\xE6\xB5\x8B\xE8\xAF\x95" +
                                 Ascii(shots[0].substr(fragment.size()));
    EXPECT_EQ(FromEcho(shot.out), std::vector<std::string>{expected});
}

// Wine's file system cannot hold a lone surrogate in a name (NTFS can), so the echo's conversion
// is checked on its own.
TEST(ShotPathToUtf8, EncodesPathsAndReplacesLoneSurrogates) {
    struct Case {
        const char* what;
        std::wstring path;
        std::string utf8;
    };
    const Case cases[] = {
        {"ASCII", L"C:\\users\\a\\x.png", "C:\\users\\a\\x.png"},
        {"Chinese", L"\x622A\x56FE", "\xE6\x88\xAA\xE5\x9B\xBE"},
        {"surrogate pair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high half", L"a\xD800z", "a\xEF\xBF\xBDz"},
        {"lone high half at the end", L"a\xDBFF", "a\xEF\xBF\xBD"},
        {"lone low half", L"\xDC00z", "\xEF\xBF\xBDz"},
        {"empty", L"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShotPathToUtf8(c.path), c.utf8) << c.what;
    }
}

TEST_F(TakeShotTest, FailedAcquisitionCreatesNoFolder) {
    dup_->PushResult(DXGI_ERROR_DEVICE_REMOVED);
    const Shot shot = Take(true, false);
    EXPECT_FALSE(shot.ok) << shot.out;
    EXPECT_TRUE(FromEcho(shot.out).empty()) << shot.out;
    EXPECT_TRUE(ListFolder(profile_.path()).empty());
}

TEST_F(TakeShotTest, QuickShotsNeverOverwriteEachOther) {
    constexpr int kShots = 10;
    for (int i = 0; i < kShots; ++i) {
        PushBgraFrame(3, 2, [i](std::uint32_t, std::uint32_t) -> Pixel {
            return {0, 0, static_cast<std::uint8_t>(20 * i + 10), 255};
        });
    }
    std::vector<std::wstring> paths;
    std::vector<std::vector<std::uint8_t>> contents;
    for (int i = 0; i < kShots; ++i) {
        const Shot shot = Take(false, false);
        const std::vector<std::string> lines = FromEcho(shot.out);
        ASSERT_TRUE(shot.ok) << i << shot.out;
        ASSERT_EQ(lines.size(), 1u) << i;
        const std::wstring path(lines[0].begin() + 4, lines[0].end()); // ASCII path
        // The echo names the file this shot wrote, and every earlier file is as it was.
        const DecodedPng png = DecodePng(path);
        ASSERT_TRUE(png.ok) << i;
        EXPECT_EQ(png.bgra[2], 20 * i + 10) << i;
        for (std::size_t k = 0; k < paths.size(); ++k) {
            EXPECT_NE(paths[k], path) << i;
            EXPECT_EQ(ReadFileBytes(paths[k]), contents[k]) << i << " changed " << k;
        }
        paths.push_back(path);
        contents.push_back(ReadFileBytes(path));
    }
    EXPECT_EQ(Shots().size(), std::size_t(kShots));
    // Ten shots take far less than ten seconds, so some shared a second and were numbered.
    bool numbered = false;
    for (const std::wstring& shot : Shots()) {
        numbered = numbered || IsShotName(shot, L"Shot_Test", L"SDR_2.png");
    }
    EXPECT_TRUE(numbered);
}

TEST_F(TakeShotTest, WriteFailingMidwayLeavesNoFile) {
    PushBgraFrame(5, 5, Varied);
    FailNextPngCommitForTesting(static_cast<std::int32_t>(0x80070070));
    const Shot shot = Take(true, false);
    const std::vector<std::string> lines = Lines(shot.out);
    EXPECT_FALSE(shot.ok) << shot.out;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[x] 写 PNG 失败 hr=0x80070070");
    EXPECT_TRUE(IsDirectory(Zuno()));
    EXPECT_TRUE(Shots().empty());
}

} // namespace
