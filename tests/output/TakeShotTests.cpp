// The shot command end to end on Wine's device: fake duplication, the real tone-mapper,
// the real capture, render pass and PNG writer, into a private profile folder.
#include "output/TakeShot.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ShotTestSupport.h"
#include "capture/CaptureSet.h"
#include "capture/DisplayRefresh.h"
#include "capture/FrameAcquisition.h"
#include "output/ColourLines.h"
#include "output/GainMap.h"
#include "output/ShotCapture.h"
#include "output/ShotWrite.h"
#include "common/ComRelease.h"
#include "output/PngWriter.h"
#include "output/ShotName.h"
#include "display/ColorSpace.h"
#include "support/FakeDisplaySystem.h"
#include "support/FakeDuplication.h"
#include "PngTestSupport.h"
#include "output/HdrPngWriter.h"
#include "support/FakeOutput.h"
#include "support/HalfFloat.h"
#include "support/LogCapture.h"
#include "support/MethodFailure.h"
#include "support/TestDevice.h"
#include "support/PqEncodeReference.h"
#include "support/TestPipeline.h"
#include "UltraHdrParser.h"
#include "support/ToneMapReference.h"
#include "tonemap/LightCode.h"
#include "tonemap/ToneMapPipeline.h"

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
        ASSERT_TRUE(CreateTestDevice(ctx_, gpu_));
        UseRenderer(false);
        // As start-up has it: the colour lines show the user's curve values too.
        ctx_.described = [this](const CaptureContext& capture) {
            PrintColourLines(capture.display, settings_.overrides);
        };
        dup_ = new FakeDuplication;
        ctx_.duplication = dup_;
        ASSERT_IN_FOREGROUND(L"Shot Test");
    }
    void TearDown() override {
        SetShotTimeForTesting(nullptr);
        if (dup_ != nullptr) {
            EXPECT_EQ(dup_->faults, 0);
            EXPECT_EQ(dup_->textureRefsLeaked, 0);
        }
        renderer_.reset();
        ReleaseContext(ctx_);
        ReleaseGpuDevice(gpu_);
        CoUninitialize();
    }

    // The tone-mapper's objects of the run, made anew on the test's device: with the HDR
    // original's encoder and targets, and with another pixel stage.
    void UseRenderer(bool withPqEncoder, ShaderText pixelStage = {}) {
        renderer_.reset();
        renderer_ = std::make_unique<ShotRenderer>(withPqEncoder, pixelStage);
        ASSERT_TRUE(renderer_->Open(gpu_));
    }

    bool Shoot(bool printStats, bool raw, bool hdr = false, bool jpeg = false) {
        ShotFlags flags;
        flags.stats = printStats;
        flags.raw = raw;
        flags.hdr = hdr;
        flags.jpeg = jpeg;
        return TakeShot(ctx_, *renderer_, settings_, flags);
    }

    // Queues on dup a desktop image of w x h in format, made from data.
    void PushImage(FakeDuplication* dup, DXGI_FORMAT format, std::uint32_t w, std::uint32_t h,
                   const void* data, std::uint32_t rowPitch) {
        ComTemp<ID3D11Texture2D> image(
            CreateTestTexture(ctx_.gpu->device, w, h, format, data, rowPitch));
        ASSERT_TRUE(image);
        dup->PushFrame(image.get());
    }

    // Queues a BGRA desktop image of w x h whose pixels come from colour(x, y).
    void PushBgraFrame(std::uint32_t w, std::uint32_t h,
                       const std::function<Pixel(std::uint32_t, std::uint32_t)>& colour) {
        const std::vector<std::uint8_t> bytes = BgraBytes(w, h, colour);
        PushImage(dup_, DXGI_FORMAT_B8G8R8A8_UNORM, w, h, bytes.data(), w * 4);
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
        const bool ok = Shoot(printStats, raw);
        return {ok, log.Take()};
    }

    std::wstring Zuno() const { return profile_.path() + L"\\Pictures\\ZUNO"; }
    std::vector<std::wstring> Shots() const { return ListFolder(Zuno()); }

    // A desktop image in half floats, every channel 1.0 (SDR white in scRGB).
    void PushHalfFrame(std::uint32_t w, std::uint32_t h, FakeDuplication* dup) {
        const std::vector<std::uint16_t> halves(std::size_t(w) * h * 4, 0x3C00);
        PushImage(dup, DXGI_FORMAT_R16G16B16A16_FLOAT, w, h, halves.data(), w * 8);
    }

    // Every shot from now on is named after 31 January 2024, 23:59:59, as shots within one
    // second are.
    static void FixShotTime() {
        SYSTEMTIME t = {};
        t.wYear = 2024;
        t.wMonth = 1;
        t.wDay = 31;
        t.wHour = 23;
        t.wMinute = 59;
        t.wSecond = 59;
        SetShotTimeForTesting(&t);
    }

    TempFolder profile_;
    ScopedProfile env_{profile_.path()};
    FakeLeakGuard leaks_;
    GpuDevice gpu_;
    CaptureContext ctx_;
    RunSettings settings_;
    std::unique_ptr<ShotRenderer> renderer_;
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

    // The tone-mapper keeps an SDR frame's colours and makes the image opaque.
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
    ASSERT_NO_FATAL_FAILURE(
        PushImage(dup_, DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 8, zeros.data(), 8 * 8));
    ctx_.display.colorMode = ColorMode::ScRgb;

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
    ASSERT_IN_FOREGROUND(L"\x622A\x56FE \x6D4B\x8BD5");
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
    FixShotTime(); // shots in one second share a name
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
    // The first took the name, the others its numbered forms.
    for (int i = 0; i < kShots; ++i) {
        const std::wstring number = i == 0 ? L"" : L"_" + std::to_wstring(i + 1);
        EXPECT_EQ(paths[i], Zuno() + L"\\Shot_Test_20240131_235959_SDR" + number + L".png");
    }
    EXPECT_EQ(Shots().size(), std::size_t(kShots));
}

TEST_F(TakeShotTest, WriteFailingMidwayLeavesNoFile) {
    PushBgraFrame(5, 5, Varied);
    FailNextPngCommitForTesting(static_cast<std::int32_t>(0x80070070));
    const Shot shot = Take(true, false);
    const std::vector<std::string> lines = Lines(shot.out);
    EXPECT_FALSE(shot.ok) << shot.out;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[x] 写 PNG：提交文件失败 hr=0x80070070");
    EXPECT_TRUE(IsDirectory(Zuno()));
    EXPECT_TRUE(Shots().empty());
}

// An image in which every texel differs, alpha included and never opaque, with a marker off
// the centre lines: any turn or mirror of it shows.
Pixel Asymmetric(std::uint32_t x, std::uint32_t y) {
    const bool marker = x == 4 && y == 1;
    return {static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(40 * y + 3),
            static_cast<std::uint8_t>(marker ? 255 : 100),
            static_cast<std::uint8_t>(200 - 9 * x - 7 * y)};
}

TEST_F(TakeShotTest, RotatedDesktopsAreStoredUpright) {
    // The desktop image comes in scan-out orientation, W x H; the file holds it upright.
    constexpr std::uint32_t W = 6;
    constexpr std::uint32_t H = 4;
    struct Case {
        DXGI_MODE_ROTATION rotation;
        bool swaps;
        // Which frame texel the stored pixel (X, Y) shows.
        std::function<std::pair<std::uint32_t, std::uint32_t>(std::uint32_t, std::uint32_t)> from;
    };
    using XY = std::pair<std::uint32_t, std::uint32_t>;
    const Case cases[] = {
        {DXGI_MODE_ROTATION_UNSPECIFIED, false,
         [](std::uint32_t x, std::uint32_t y) {
             return XY{x, y};
         }},
        {DXGI_MODE_ROTATION_IDENTITY, false,
         [](std::uint32_t x, std::uint32_t y) {
             return XY{x, y};
         }},
        {DXGI_MODE_ROTATION_ROTATE90, true,
         [](std::uint32_t x, std::uint32_t y) {
             return XY{y, H - 1 - x};
         }},
        {DXGI_MODE_ROTATION_ROTATE180, false,
         [](std::uint32_t x, std::uint32_t y) {
             return XY{W - 1 - x, H - 1 - y};
         }},
        {DXGI_MODE_ROTATION_ROTATE270, true,
         [](std::uint32_t x, std::uint32_t y) {
             return XY{W - 1 - y, x};
         }},
    };
    for (const Case& c : cases) {
        for (const bool raw : {false, true}) {
            SCOPED_TRACE(std::to_string(c.rotation) + (raw ? " raw" : " tone-mapped"));
            ctx_.rotation = c.rotation;
            PushBgraFrame(W, H, Asymmetric);
            const Shot shot = Take(false, raw);
            ASSERT_TRUE(shot.ok) << shot.out;
            const std::vector<std::string> echo = FromEcho(shot.out);
            ASSERT_EQ(echo.size(), 1u) << shot.out;
            const DecodedPng png = DecodePng(std::wstring(echo[0].begin() + 4, echo[0].end()));
            ASSERT_TRUE(png.ok);
            const std::uint32_t w = c.swaps ? H : W;
            const std::uint32_t h = c.swaps ? W : H;
            ASSERT_EQ(png.width, w);
            ASSERT_EQ(png.height, h);
            // Every byte: a raw shot keeps alpha, the tone-mapped one is opaque.
            EXPECT_EQ(png.bgra, BgraBytes(w, h, [&](std::uint32_t x, std::uint32_t y) {
                          const XY at = c.from(x, y);
                          Pixel p = Asymmetric(at.first, at.second);
                          p[3] = raw ? p[3] : 255;
                          return p;
                      }));
        }
    }
}

TEST_F(TakeShotTest, ReadBackFailuresEndTheShotAsTheyShould) {
    struct Case {
        const char* what;
        bool raw;
        const char* lastLine;
    };
    // The statistics measure the pixels read back for writing; there is no second read.
    const Case cases[] = {
        {"staging texture", false, "[x] Map staging 失败"},
        {"raw shot's own texture", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushBgraFrame(5, 3, Varied);
        int reads = 0;
        MapFailure refuse(ctx_.gpu->context,
                          [&](D3D11_MAP type) { return type == D3D11_MAP_READ && ++reads == 1; });
        const Shot shot = Take(true, c.raw);
        EXPECT_FALSE(shot.ok) << shot.out;
        EXPECT_EQ(refuse.refused, 1);
        const std::vector<std::string> lines = Lines(shot.out);
        const std::vector<std::string> echo = FromEcho(shot.out);
        EXPECT_TRUE(echo.empty()) << shot.out;
        EXPECT_TRUE(Shots().empty());
        if (c.lastLine != nullptr) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.lastLine);
        } else {
            // Silent: at most the rebuild line of the first frame.
            for (const std::string& line : lines) {
                EXPECT_EQ(line.rfind("[i] 目标重建", 0), 0u) << line;
            }
        }
        for (const std::wstring& name : Shots()) {
            DeleteFileW((Zuno() + L"\\" + name).c_str());
        }
    }
}

TEST_F(TakeShotTest, ConstantsThatCannotBeWrittenFailTheShotWithoutAFile) {
    // A turned desktop: the raw shot is drawn too, and both draws need this shot's constants.
    ctx_.rotation = DXGI_MODE_ROTATION_ROTATE90;
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "tone-mapped");
        PushBgraFrame(4, 2, Varied);
        MapFailure refuse(ctx_.gpu->context,
                          [](D3D11_MAP type) { return type == D3D11_MAP_WRITE_DISCARD; });
        const Shot shot = Take(false, raw);
        EXPECT_FALSE(shot.ok);
        EXPECT_EQ(refuse.refused, 1);
        ASSERT_FALSE(Lines(shot.out).empty());
        EXPECT_EQ(Lines(shot.out).back(), "[x] Map 常量缓冲失败 hr=0x8007000E");
        EXPECT_TRUE(Shots().empty());
    }
}

TEST_F(TakeShotTest, RawShotWhoseCopyCannotBeCreatedFailsSilently) {
    PushBgraFrame(4, 4, Varied);
    bool armed = false; // the frame group, its staging texture included, is built first
    DeviceCreationFailure refuse(ctx_.gpu->device, [&armed](DeviceCreationFailure::Call call,
                                                            const D3D11_TEXTURE2D_DESC* desc) {
        return armed && call == DeviceCreationFailure::Call::Texture2D &&
               desc->Usage == D3D11_USAGE_STAGING;
    });
    ASSERT_TRUE(Take(false, false).ok);
    const std::size_t before = Shots().size();

    armed = true;
    const Shot shot = Take(true, true); // no new frame: the held one stands
    EXPECT_FALSE(shot.ok);
    EXPECT_EQ(shot.out, "");
    EXPECT_EQ(refuse.refused, 1);
    EXPECT_EQ(Shots().size(), before);
}

// A frame for the duplication opened after a move to another adapter: its texture must live on
// the device made there, so the pipeline hook (which runs on that device) makes it.
FakeDuplication* gMovedDuplication = nullptr;
// That frame in half floats of 1.0 instead of BGRA bytes of 0x5A.
bool gMovedFrameHalf = false;
// Watches the context of every device made for the capture from now on.
ForeignObjectCheck* gObjectCheck = nullptr;

bool TestPipelineWithMovedFrame(GpuDevice& gpu) {
    if (gObjectCheck != nullptr) {
        gObjectCheck->Watch(gpu.context);
    }
    if (gMovedDuplication != nullptr) {
        const std::vector<std::uint16_t> halves(4 * 2 * 4, 0x3C00);
        const std::vector<std::uint8_t> bytes(4 * 2 * 4, 0x5A);
        ComTemp<ID3D11Texture2D> image(
            gMovedFrameHalf ? CreateTestTexture(gpu.device, 4, 2, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                                halves.data(), 32)
                            : CreateTestTexture(gpu.device, 4, 2, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                bytes.data(), 16));
        if (!image) {
            return false;
        }
        gMovedDuplication->PushFrame(image.get());
    }
    return true;
}

PlatformCalls MovedDevicePlatform() {
    PlatformCalls platform;
    platform.createDevice = CreateDeviceForFakeAdapter;
    platform.deviceMade = TestPipelineWithMovedFrame;
    return platform;
}

// The display changing while the tool runs, through a fake display system that caches like
// DXGI: HDR switched on or off, the monitor turned or moved to another adapter or unplugged
// (each ends the duplication with an access loss), and the SDR brightness slider moved.
class DisplayChangeTest : public TakeShotTest {
  protected:
    void SetUp() override {
        TakeShotTest::SetUp();
        ASSERT_TRUE(display_.Attach(ctx_));
        output_ = &display_.Monitor();
        ctx_.devices = &devices_;
    }
    void TearDown() override {
        gMovedDuplication = nullptr;
        gMovedFrameHalf = false;
        gObjectCheck = nullptr;
        TakeShotTest::TearDown();
    }

    // The display was in this mode when the tool started: found and detected as start-up does.
    void SetOutputColorSpace(DXGI_COLOR_SPACE_TYPE space, float maxLuminance) {
        display_.SetMode(0, space, maxLuminance);
        ASSERT_TRUE(display_.Attach(ctx_));
        DescribeCapture(ctx_, ctx_.deviceName);
    }

    // How often the colour-space line was printed.
    static int ColorLines(const std::string& out) {
        int n = 0;
        for (const std::string& line : Lines(out)) {
            n += line.rfind("[i] 色彩空间", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::wstring EchoedName(const std::string& out) {
        const std::vector<std::string> echo = FromEcho(out);
        if (echo.empty()) {
            return L"";
        }
        const std::string path = echo[0].substr(4);
        return std::wstring(path.begin() + static_cast<std::ptrdiff_t>(path.rfind('\\') + 1),
                            path.end());
    }

    // A duplication for the next opening, with one BGRA frame of w x h.
    FakeDuplication* QueueBgraDuplication(std::uint32_t w, std::uint32_t h) {
        auto* next = new FakeDuplication;
        std::vector<std::uint8_t> bytes = BgraBytes(w, h, Varied);
        ComTemp<ID3D11Texture2D> image(CreateTestTexture(
            ctx_.gpu->device, w, h, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), w * 4));
        next->PushFrame(image.get());
        output_->QueueDuplication(next);
        return next;
    }

    FakeDisplaySystem display_;    // destroyed before the leak guard of the base
    FakeOutput* output_ = nullptr; // the monitor's model in display_
    // Where a device for another adapter comes from, with the HDR original's encoder as --hdr
    // asks; the capture's first device is the base's own.
    const PlatformCalls movedPlatform_ = MovedDevicePlatform();
    CaptureSet devices_{movedPlatform_, RendererHooks()};

    // The set's devices get their pipelines from the renderer in use at the time.
    CaptureSetHooks RendererHooks() {
        CaptureSetHooks hooks;
        hooks.deviceOpened = [this](GpuDevice& gpu) { return renderer_->Open(gpu); };
        // The base lets its renderer go before the set ends.
        hooks.deviceClosing = [this](const GpuDevice& gpu) {
            if (renderer_) {
                renderer_->Close(gpu);
            }
        };
        return hooks;
    }
};

TEST_F(DisplayChangeTest, HdrSwitchedOnIsFollowedAfterTheAccessLoss) {
    PushBgraFrame(4, 2, Varied);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    const Shot sdr = Take(false, false);
    ASSERT_TRUE(sdr.ok) << sdr.out;
    EXPECT_TRUE(IsShotName(EchoedName(sdr.out), L"Shot_Test", L"SDR.png"));

    // Win+Alt+B: the output the tool holds still describes the SDR desktop.
    IDXGIOutput1* before = ctx_.output;
    display_.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 800.0f);
    display_.SetWhite(0, 240.0f);
    auto* hdr = new FakeDuplication;
    PushHalfFrame(4, 2, hdr);
    output_->QueueDuplication(hdr);
    const Shot shot = Take(false, false);
    ASSERT_TRUE(shot.ok) << shot.out;
    const std::vector<std::string> lines = Lines(shot.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[!] ACCESS_LOST，重建 duplication");
    EXPECT_EQ(lines[1], "[i] 色彩空间 mode=3（0=SDR 2=PQ 3=scRGB）SDR白点=240nits 峰值=800nits");
    EXPECT_EQ(ColorLines(shot.out), 1);
    ASSERT_EQ(output_->calls.size(), 1u);
    EXPECT_TRUE(output_->calls[0].newer);
    EXPECT_EQ(output_->calls[0].formats, (std::vector<DXGI_FORMAT>{DXGI_FORMAT_R16G16B16A16_FLOAT,
                                                                   DXGI_FORMAT_B8G8R8A8_UNORM}));
    EXPECT_TRUE(IsShotName(EchoedName(shot.out), L"Shot_Test", L"HDR.png")) << shot.out;
    EXPECT_EQ(ctx_.display.colorMode, ColorMode::ScRgb);
    EXPECT_EQ(ctx_.frameFormat, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // A new factory, and its output in place of the old one; the same device.
    EXPECT_EQ(display_.factoriesMade, 2);
    EXPECT_NE(ctx_.output, before);
    EXPECT_TRUE(ctx_.factory->IsCurrent());
    EXPECT_EQ(output_->calls[0].device, static_cast<IUnknown*>(ctx_.gpu->device));
    // Tone-mapped with the white and peak found after the loss.
    const DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(shot.out));
    ASSERT_TRUE(png.ok);
    const std::vector<float> white(4 * 2 * 4, 1.0f);
    EXPECT_LE(RefWorstStep(png.bgra, RefToneMapImage(white, 4, 2, {240, 800, 1, 3}, 0)), 1);
}

TEST_F(DisplayChangeTest, HdrSwitchedOffTakesTheClassicCallAndRawShotsAgain) {
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 800.0f);
    PushHalfFrame(4, 2, dup_);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    const Shot hdr = Take(false, true);
    EXPECT_FALSE(hdr.ok); // raw refuses the half-float frame
    EXPECT_EQ(Lines(hdr.out).back(), "[!] raw 模式只支持 BGRA8 帧，当前 fmt=10");

    display_.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, 0.0f);
    QueueBgraDuplication(4, 2);
    const Shot shot = Take(false, true);
    ASSERT_TRUE(shot.ok) << shot.out;
    EXPECT_EQ(Lines(shot.out)[1],
              "[i] 色彩空间 mode=0（0=SDR 2=PQ 3=scRGB）SDR白点=200nits 峰值=1000nits");
    EXPECT_EQ(ColorLines(shot.out), 1);
    ASSERT_EQ(output_->calls.size(), 1u);
    EXPECT_FALSE(output_->calls[0].newer);
    EXPECT_TRUE(IsShotName(EchoedName(shot.out), L"Shot_Test", L"SDR_raw.png")) << shot.out;
}

TEST_F(DisplayChangeTest, AnAccessLossWithoutChangeKeepsTheFactoryAndPrintsNoColourLine) {
    for (const bool hdr : {false, true}) {
        SCOPED_TRACE(hdr);
        SetOutputColorSpace(hdr ? DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020
                                : DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709,
                            600.0f);
        const int factories = display_.factoriesMade;
        IDXGIOutput1* before = ctx_.output;
        dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
        FakeDuplication* next = QueueBgraDuplication(4, 2);
        const Shot shot = Take(false, false);
        ASSERT_TRUE(shot.ok) << shot.out;
        EXPECT_EQ(ColorLines(shot.out), 0) << shot.out;
        // A current factory is kept, and with it the output it described.
        EXPECT_EQ(display_.factoriesMade, factories);
        EXPECT_EQ(ctx_.output, before);
        dup_ = next;
    }
}

TEST_F(DisplayChangeTest, ATurnedMonitorIsStoredUprightAfterTheAccessLoss) {
    PushBgraFrame(4, 2, Varied);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    ASSERT_TRUE(Take(false, false).ok);

    // Portrait: the duplication leaves the rotation unspecified, only the output tells it.
    display_.SetRotation(0, DXGI_MODE_ROTATION_ROTATE90);
    QueueBgraDuplication(4, 2);
    const Shot shot = Take(false, true);
    ASSERT_TRUE(shot.ok) << shot.out;
    EXPECT_EQ(ctx_.rotation, DXGI_MODE_ROTATION_ROTATE90);
    const DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(shot.out));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 2u);
    EXPECT_EQ(png.height, 4u);
}

TEST_F(DisplayChangeTest, AMovedBrightnessSliderIsUsedByTheNextShot) {
    // The constants shader writes gWhiteNits / 255 as red: the stored red byte is the white.
    UseRenderer(false, ConstantsPixelStage());
    // Started in SDR; HDR is switched on (at 180 nits of SDR white) before the first shot.
    PushBgraFrame(4, 2, Varied);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    ASSERT_TRUE(Take(false, false).ok);
    display_.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 1000.0f);
    display_.SetWhite(0, 180.0f);
    auto* hdr = new FakeDuplication;
    PushHalfFrame(4, 2, hdr);
    PushHalfFrame(4, 2, hdr);
    output_->QueueDuplication(hdr);
    const Shot first = Take(false, false);
    ASSERT_TRUE(first.ok) << first.out;
    EXPECT_EQ(ColorLines(first.out), 1);
    DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(first.out));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.bgra[2], 180);

    display_.SetWhite(0, 150.0f);
    const int requests = display_.deviceInfoRequests;
    const Shot second = Take(false, false);
    ASSERT_TRUE(second.ok) << second.out;
    EXPECT_EQ(Lines(second.out)[0],
              "[i] 色彩空间 mode=3（0=SDR 2=PQ 3=scRGB）SDR白点=150nits 峰值=1000nits");
    EXPECT_EQ(ColorLines(second.out), 1);
    png = DecodePng(Zuno() + L"\\" + EchoedName(second.out));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.bgra[2], 150);
    // The target found at the re-detection is asked alone.
    EXPECT_EQ(display_.deviceInfoRequests, requests + 1);
}

TEST_F(DisplayChangeTest, AMonitorOnAnotherAdapterGetsItsOwnDeviceAndBothShaders) {
    UseRenderer(true);
    PushBgraFrame(4, 2, Varied);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    ASSERT_TRUE(Take(false, false).ok);
    ID3D11Device* before = ctx_.gpu->device;
    before->AddRef();
    const int devices = FakeAdapterDevicesMade();

    display_.MoveToAdapter(0, display_.AddAdapter());
    gMovedDuplication = new FakeDuplication;
    output_->QueueDuplication(gMovedDuplication);
    const Shot shot = Take(false, false);
    ASSERT_TRUE(shot.ok) << shot.out;
    EXPECT_EQ(FakeAdapterDevicesMade(), devices + 1);
    EXPECT_NE(ctx_.gpu->device, before);
    ASSERT_EQ(output_->calls.size(), 1u);
    EXPECT_EQ(output_->calls[0].device, static_cast<IUnknown*>(ctx_.gpu->device));
    DXGI_ADAPTER_DESC1 adapter = {};
    ASSERT_HRESULT_SUCCEEDED(ctx_.gpu->adapter->GetDesc1(&adapter));
    EXPECT_EQ(adapter.AdapterLuid.LowPart, FakeDisplaySystem::AdapterLuid(1).LowPart);
    const ToneMapPipelines* pipelines = renderer_->PipelinesOf(*ctx_.gpu);
    ASSERT_NE(pipelines, nullptr);
    EXPECT_NE(pipelines->vertexShader, nullptr);
    EXPECT_NE(pipelines->pqPixelShader, nullptr);
    const DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(shot.out));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.bgra[0], 0x5A);
    // Nothing of the old device is held any more: once the test's record of it and what was made
    // on it for the test are gone, the test's reference is the last.
    renderer_->Close(gpu_);
    ReleaseGpuDevice(gpu_);
    EXPECT_EQ(before->Release(), 0u);
}

// A driver update or a TDR between two presses, or in the middle of one: the press replaces the
// device (a new factory, the output found again, a new device with both pipelines) and shoots.
// Every removal reason Microsoft lists counts; as on Windows, calls on the removed device answer
// DXGI_ERROR_DEVICE_REMOVED and only GetDeviceRemovedReason gives the reason.
TEST_F(DisplayChangeTest, ARemovedDeviceIsReplacedWithinThePressThatMeetsIt) {
    enum class When { BetweenPresses, DuringReadBack, ByAcquisition };
    struct Case {
        std::string what;
        HRESULT reason;
        When when;
    };
    const struct {
        const char* name;
        HRESULT hr;
    } reasons[] = {
        {"removed", DXGI_ERROR_DEVICE_REMOVED},
        {"hung", DXGI_ERROR_DEVICE_HUNG},
        {"reset", DXGI_ERROR_DEVICE_RESET},
        {"driver internal error", DXGI_ERROR_DRIVER_INTERNAL_ERROR},
        {"invalid call", DXGI_ERROR_INVALID_CALL},
    };
    std::vector<Case> cases;
    for (const auto& r : reasons) {
        cases.push_back({std::string(r.name) + " between presses", r.hr, When::BetweenPresses});
        cases.push_back(
            {std::string(r.name) + " while the shot is drawn", r.hr, When::DuringReadBack});
    }
    // Only AcquireNextFrame says so; the device answers nothing.
    cases.push_back(
        {"reset, said by the acquisition", DXGI_ERROR_DEVICE_RESET, When::ByAcquisition});
    UseRenderer(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char reset[80] = {};
        std::snprintf(reset, sizeof(reset), "[!] 显卡设备已重置（hr=0x%08X），重建设备",
                      static_cast<unsigned>(c.reason));
        std::vector<std::string> expected = {reset};
        if (c.when == When::DuringReadBack) {
            // The draw's own call is told DXGI_ERROR_DEVICE_REMOVED, whatever the reason.
            expected.insert(expected.begin(), "[x] Map 常量缓冲失败 hr=0x887A0005");
        } else {
            PushBgraFrame(4, 2, Varied);
            ASSERT_TRUE(Take(false, false).ok);
        }
        GpuDevice* lostGpu = ctx_.gpu;
        ID3D11Device* lost = lostGpu->device;
        lost->AddRef();
        const int factories = display_.factoriesMade;
        const int devices = FakeAdapterDevicesMade();
        output_->calls.clear();
        gMovedDuplication = new FakeDuplication;
        output_->QueueDuplication(gMovedDuplication);
        // Nothing made on the lost device (pipelines, targets, the frame group) reaches the new
        // one: Windows would refuse it.
        ForeignObjectCheck check;
        gObjectCheck = &check;
        Shot shot;
        {
            DeviceRemoval removal(lost);
            if (c.when == When::DuringReadBack) {
                PushBgraFrame(4, 2, Varied);
                removal.RemoveAtMap(c.reason);
            } else if (c.when == When::ByAcquisition) {
                dup_->PushResult(c.reason);
            } else {
                removal.Remove(c.reason);
            }
            shot = Take(false, false);
        }
        ASSERT_TRUE(shot.ok) << shot.out;
        const std::vector<std::string> lines = Lines(shot.out);
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()),
                  expected);
        // A new factory, one new device on the monitor's adapter with both pipelines, and the
        // duplication opened from it; the lost device and what was made on it are let go.
        EXPECT_EQ(display_.factoriesMade, factories + 1);
        EXPECT_EQ(FakeAdapterDevicesMade(), devices + 1);
        ASSERT_NE(ctx_.gpu, nullptr);
        EXPECT_NE(ctx_.gpu->device, lost);
        EXPECT_EQ(devices_.DeviceCount(), 1);
        ASSERT_EQ(output_->calls.size(), 1u);
        EXPECT_EQ(output_->calls[0].device, static_cast<IUnknown*>(ctx_.gpu->device));
        const ToneMapPipelines* pipelines = renderer_->PipelinesOf(*ctx_.gpu);
        ASSERT_NE(pipelines, nullptr);
        EXPECT_NE(pipelines->pqPixelShader, nullptr);
        const DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(shot.out));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.bgra[0], 0x5A);
        EXPECT_EQ(gMovedDuplication->faults, 0);
        dup_ = gMovedDuplication;
        gMovedDuplication = nullptr;
        // The next press on the new device, too.
        PushBgraFrame(4, 2, Varied);
        ASSERT_TRUE(Take(false, false).ok);
        EXPECT_GT(check.checked, 0);
        EXPECT_EQ(check.foreign, 0);
        gObjectCheck = nullptr;
        if (lostGpu != &gpu_) {
            // The set's device of the case before: nothing holds it but the test now.
            EXPECT_EQ(lost->Release(), 0u);
        } else {
            lost->Release();
        }
    }
}

TEST_F(DisplayChangeTest, ADeviceLostAtEveryOpeningGivesUpAtTheBoundAndTheNextPressStartsAfresh) {
    PushBgraFrame(4, 2, Varied);
    ASSERT_TRUE(Take(false, false).ok);
    dup_->PushResult(DXGI_ERROR_DEVICE_REMOVED);
    output_->duplicateOutputResult = DXGI_ERROR_DEVICE_REMOVED;
    const int devices = FakeAdapterDevicesMade();
    const Shot shot = Take(false, false);
    EXPECT_FALSE(shot.ok);
    std::string expected;
    for (int i = 0; i <= kMaxDuplicationRecreations; ++i) {
        expected += "[!] 显卡设备已重置（hr=0x887A0005），重建设备\n";
    }
    expected += "[x] duplication 反复丢失（已重建 4 次），放弃本次截图\n";
    EXPECT_EQ(shot.out, expected);
    EXPECT_EQ(FakeAdapterDevicesMade(), devices + kMaxDuplicationRecreations);
    EXPECT_EQ(output_->calls.size(), static_cast<std::size_t>(kMaxDuplicationRecreations));
    EXPECT_EQ(ctx_.gpu, nullptr);
    EXPECT_EQ(devices_.DeviceCount(), 0);
    dup_ = nullptr;

    // The driver is back: the next press opens a device and shoots.
    output_->duplicateOutputResult = S_OK;
    gMovedDuplication = new FakeDuplication;
    output_->QueueDuplication(gMovedDuplication);
    const Shot back = Take(false, false);
    ASSERT_TRUE(back.ok) << back.out;
    EXPECT_EQ(devices_.DeviceCount(), 1);
}

// Windows renumbers \\.\DISPLAYn after a driver update or a moved cable. Without --follow the
// capture keeps its monitor, found by the identity read at start-up, never another one that now
// carries its old name.
TEST_F(DisplayChangeTest, ARenumberedMonitorIsFoundAgainAndASwappedOneIsNotTaken) {
    struct Case {
        const char* what;
        bool newLuids;
        bool swap; // the other monitor gets the captured one's old name
    };
    const Case cases[] = {
        {"renamed", false, false},
        {"renamed by a driver update with new LUIDs", true, false},
        {"swapped with the other monitor", false, true},
    };
    const int other = display_.AddMonitor(L"\\\\.\\DISPLAY2", 0);
    ASSERT_TRUE(display_.Attach(ctx_));
    DescribeCapture(ctx_, ctx_.deviceName);
    std::wstring name = L"\\\\.\\DISPLAY1";
    int renames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushBgraFrame(4, 2, Varied);
        dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
        ASSERT_TRUE(Take(false, false).ok);
        const std::wstring otherName =
            c.swap ? name : L"\\\\.\\DISPLAY" + std::to_wstring(5 + renames);
        const std::wstring newName = L"\\\\.\\DISPLAY" + std::to_wstring(10 + renames++);
        display_.Rename(other, otherName.c_str());
        display_.Rename(0, newName.c_str());
        if (c.newLuids) {
            display_.NewAdapterLuids();
        }
        output_->calls.clear();
        display_.Monitor(other).calls.clear();
        FakeDuplication* next = nullptr;
        if (c.newLuids) {
            // Another adapter to the capture: its frame is made on the device opened there.
            gMovedDuplication = next = new FakeDuplication;
            output_->QueueDuplication(next);
        } else {
            next = QueueBgraDuplication(4, 2);
        }
        const Shot shot = Take(false, false);
        gMovedDuplication = nullptr;
        ASSERT_TRUE(shot.ok) << shot.out;
        const std::vector<std::string> lines = Lines(shot.out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "[!] ACCESS_LOST，重建 duplication");
        EXPECT_EQ(lines[1], "[i] 显示器改名为 " + Ascii(newName));
        EXPECT_EQ(std::wstring(ctx_.deviceName), newName);
        EXPECT_EQ(output_->calls.size(), 1u);
        EXPECT_TRUE(display_.Monitor(other).calls.empty());
        name = newName;
        dup_ = next;
    }
}

// A monitor moved to another connector gets a new device path: it is found again on its old
// target, else by its EDID name and signal size when no other monitor has both; when nothing
// tells it apart, its old name is kept and one line says so.
TEST_F(DisplayChangeTest, AMovedMonitorIsFoundByTargetThenByEdidElseItsNameIsKeptWithALine) {
    struct Step {
        const char* what;
        bool edid;             // the captured monitor reports its EDID
        bool moved;            // to another connector: a new device path
        bool newTarget;        // and a new target id
        bool otherLikeIt;      // the other monitor is of the same model and size
        bool otherTakesTarget; // the other monitor (another model) moved to its old connector
        const wchar_t* name;   // the captured monitor's new name, or null
        const wchar_t* otherName;
        std::string line; // the line after the access loss's, if any
        bool otherShot;   // the other monitor is what the capture duplicates
    };
    const Step steps[] = {
        {"a new device path on its target, no EDID", false, true, false, false, false,
         L"\\\\.\\DISPLAY7", nullptr, "[i] 显示器改名为 \\\\.\\DISPLAY7", false},
        {"its EDID read again", true, false, false, false, false, nullptr, nullptr, "", false},
        {"another connector: its EDID and size alone match", true, true, true, false, false,
         L"\\\\.\\DISPLAY8", nullptr, "[i] 显示器改名为 \\\\.\\DISPLAY8", false},
        // The monitor on its old target is not taken: its EDID names another model.
        {"another connector, and another model took its old one", true, true, true, false, true,
         L"\\\\.\\DISPLAY9", nullptr, "[i] 显示器改名为 \\\\.\\DISPLAY9", false},
        {"another connector, and the other monitor is of its model and took its name", true, true,
         true, true, false, L"\\\\.\\DISPLAY11", L"\\\\.\\DISPLAY9",
         "[!] 没能再认出原来的显示器（可能换了接口），继续截取 \\\\.\\DISPLAY9", true},
    };
    const int other = display_.AddMonitor(L"\\\\.\\DISPLAY2", 0);
    display_.SetModel(0, L"Fake 0", 1, 1920, 1080, false);
    ASSERT_TRUE(display_.Attach(ctx_));
    DescribeCapture(ctx_, ctx_.deviceName);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        PushBgraFrame(4, 2, Varied);
        dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
        ASSERT_TRUE(Take(false, false).ok);
        display_.SetModel(0, L"Fake 0", 1, 1920, 1080, step.edid);
        if (step.otherLikeIt) {
            display_.SetModel(other, L"Fake 0", 1, 1920, 1080);
        }
        const UINT32 oldTarget = display_.TargetId(0);
        if (step.moved) {
            display_.MoveToConnector(0, step.newTarget);
        }
        if (step.otherTakesTarget) {
            display_.SetTarget(other, oldTarget);
        }
        if (step.otherName != nullptr) {
            display_.Rename(other, step.otherName);
        }
        if (step.name != nullptr) {
            display_.Rename(0, step.name);
        }
        output_->calls.clear();
        display_.Monitor(other).calls.clear();
        FakeOutput& shot = step.otherShot ? display_.Monitor(other) : *output_;
        auto* next = new FakeDuplication;
        const std::vector<std::uint8_t> bytes = BgraBytes(4, 2, Varied);
        ComTemp<ID3D11Texture2D> image(CreateTestTexture(
            ctx_.gpu->device, 4, 2, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), 16));
        next->PushFrame(image.get());
        shot.QueueDuplication(next);
        const Shot taken = Take(false, false);
        ASSERT_TRUE(taken.ok) << taken.out;
        std::vector<std::string> expected = {"[!] ACCESS_LOST，重建 duplication"};
        if (!step.line.empty()) {
            expected.push_back(step.line);
        }
        const std::vector<std::string> lines = Lines(taken.out);
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()),
                  expected);
        EXPECT_EQ(output_->calls.size(), step.otherShot ? 0u : 1u);
        EXPECT_EQ(display_.Monitor(other).calls.size(), step.otherShot ? 1u : 0u);
        dup_ = next;
    }
}

TEST_F(DisplayChangeTest, AFailedWhiteReadAtTheRedetectionKeepsTheLastGoodWhite) {
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 800.0f);
    display_.SetWhite(0, 240.0f);
    PushHalfFrame(4, 2, dup_);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    ASSERT_TRUE(Take(false, false).ok);
    ASSERT_EQ(ctx_.display.whiteNits, 240.0f);

    // The peak changes with the loss, and the white cannot be read at the re-detection.
    display_.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 900.0f);
    display_.whiteRefused = true;
    auto* next = new FakeDuplication;
    PushHalfFrame(4, 2, next);
    output_->QueueDuplication(next);
    const Shot shot = Take(false, false);
    ASSERT_TRUE(shot.ok) << shot.out;
    EXPECT_EQ(Lines(shot.out)[1],
              "[i] 色彩空间 mode=3（0=SDR 2=PQ 3=scRGB）SDR白点=240nits 峰值=900nits");
    EXPECT_EQ(ctx_.display.peakNits, 900.0f);
    EXPECT_EQ(ctx_.display.whiteNits, 240.0f);
}

TEST_F(DisplayChangeTest, AnUnpluggedMonitorFailsTheShotAndIsFoundWhenItIsBack) {
    PushBgraFrame(4, 2, Varied);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    ASSERT_TRUE(Take(false, false).ok);

    display_.Unplug(0);
    const Shot gone = Take(false, false);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.out, "[!] ACCESS_LOST，重建 duplication\n"
                        "[x] 找不到显示器 \\\\.\\DISPLAY1 对应的 DXGI output\n");
    EXPECT_EQ(ctx_.duplication, nullptr);
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_TRUE(output_->calls.empty());

    display_.PlugIn(0);
    QueueBgraDuplication(4, 2);
    const Shot back = Take(false, false);
    ASSERT_TRUE(back.ok) << back.out;
    EXPECT_EQ(Shots().size(), 2u);
    EXPECT_EQ(output_->calls.size(), 1u);
}

TEST_F(DisplayChangeTest, AnHdrDesktopInEightBitsIsSaidOnceAndStoredAsItIs) {
    PushBgraFrame(4, 2, Varied);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    ASSERT_TRUE(Take(false, false).ok);

    // HDR switched on, but the newer call is refused: the classic one gives 8-bit frames.
    display_.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 600.0f);
    output_->duplicateOutput1Result = DXGI_ERROR_UNSUPPORTED;
    QueueBgraDuplication(4, 2);
    const Shot shot = Take(false, true);
    ASSERT_TRUE(shot.ok) << shot.out;
    const std::vector<std::string> lines = Lines(shot.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "[!] 显示器处于 HDR 模式，但只能取到 8 位画面，高光会被裁掉");
    EXPECT_EQ(ctx_.display.colorMode, ColorMode::Pq);
    // The frame decides: stored as it is, tagged SDR, and --raw accepted.
    EXPECT_TRUE(IsShotName(EchoedName(shot.out), L"Shot_Test", L"SDR_raw.png")) << shot.out;
    const DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(shot.out));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.bgra, BgraBytes(4, 2, Varied));
}

TEST_F(DisplayChangeTest, AFailedDetectionKeepsTheLastModeWithOneLine) {
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 800.0f);
    display_.SetWhite(0, 240.0f);
    PushHalfFrame(4, 2, dup_);
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    ASSERT_TRUE(Take(false, false).ok);
    ASSERT_EQ(ctx_.display.whiteNits, 240.0f);

    output_->getDesc1Result = E_FAIL;
    display_.Changed();
    auto* next = new FakeDuplication;
    PushHalfFrame(4, 2, next);
    output_->QueueDuplication(next);
    const Shot shot = Take(false, false);
    ASSERT_TRUE(shot.ok) << shot.out;
    EXPECT_EQ(Lines(shot.out)[1], "[!] 重新读取色彩空间失败 hr=0x80004005，沿用上次的模式");
    EXPECT_EQ(ColorLines(shot.out), 0);
    EXPECT_EQ(ctx_.display.colorMode, ColorMode::ScRgb);
    EXPECT_EQ(ctx_.display.whiteNits, 240.0f);
    EXPECT_EQ(ctx_.display.peakNits, 800.0f);
    ASSERT_EQ(output_->calls.size(), 1u);
    EXPECT_TRUE(output_->calls[0].newer);
}

// --peak, --white, --exposure: what reaches the 8-bit shot's curve, read through the constants
// shader (BGRA bytes: exposure * 255, peak, white, mode; peaks above 255 nits show as 255).
class ToneCurveOverrideTest : public DisplayChangeTest {
  protected:
    void SetUp() override {
        DisplayChangeTest::SetUp();
        UseRenderer(false, ConstantsPixelStage());
    }

    // The first stored pixel of a shot, BGRA.
    Pixel Constants(const Shot& shot) {
        const DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(shot.out));
        EXPECT_TRUE(png.ok) << shot.out;
        if (!png.ok || png.bgra.size() < 4) {
            return {};
        }
        return {png.bgra[0], png.bgra[1], png.bgra[2], png.bgra[3]};
    }
};

TEST_F(ToneCurveOverrideTest, EachOverrideReachesTheHdrCurveInPlaceOfItsDetectedValue) {
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 250.0f);
    ctx_.display.colorMode = ColorMode::ScRgb;
    ctx_.display.peakNits = 250.0f;
    display_.SetWhite(0, 200.0f);
    struct Case {
        ToneCurveOverrides overrides;
        Pixel expected; // B exposure, G peak, R white, A mode 3 (scRGB) + 16 for the natural curve
    };
    const Case cases[] = {
        {{}, {255, 250, 200, 3}},
        {{120.0f, 0.0f, 0.0f}, {255, 120, 200, 3}},
        {{0.0f, 60.0f, 0.0f}, {255, 250, 60, 3}},
        {{0.0f, 0.0f, 0.25f}, {64, 250, 200, 3}},
        {{120.0f, 60.0f, 0.25f}, {64, 120, 60, 3}},
        {{0.0f, 0.0f, 0.0f, ToneCurve::Natural}, {255, 250, 200, 19}},
        {{120.0f, 60.0f, 0.25f, ToneCurve::Natural}, {64, 120, 60, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.overrides.peakNits << " " << c.overrides.whiteNits << " "
                     << c.overrides.exposure << " curve " << static_cast<int>(c.overrides.curve));
        settings_.overrides = c.overrides;
        PushHalfFrame(4, 2, dup_);
        const Shot shot = Take(false, false);
        ASSERT_TRUE(shot.ok) << shot.out;
        EXPECT_EQ(Constants(shot), c.expected);
        // The detected values stay as detected, for everything else that reads them.
        EXPECT_EQ(ctx_.display.peakNits, 250.0f);
        EXPECT_EQ(ctx_.display.whiteNits, 200.0f);
    }
}

TEST_F(ToneCurveOverrideTest, OverridesHoldAcrossARedetectionAndAMovedSlider) {
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 250.0f);
    ctx_.display.colorMode = ColorMode::ScRgb;
    ctx_.display.peakNits = 250.0f;
    display_.SetWhite(0, 200.0f);

    // Peak given, white detected: the display comes back from an access loss with new values.
    settings_.overrides = {120.0f, 0.0f, 0.0f};
    dup_->PushResult(DXGI_ERROR_ACCESS_LOST);
    display_.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 240.0f);
    display_.SetWhite(0, 180.0f);
    auto* next = new FakeDuplication;
    PushHalfFrame(4, 2, next);
    output_->QueueDuplication(next);
    const Shot redetected = Take(false, false);
    ASSERT_TRUE(redetected.ok) << redetected.out;
    dup_ = next;
    EXPECT_EQ(Constants(redetected), (Pixel{255, 120, 180, 3}));
    const std::vector<std::string> lines = Lines(redetected.out);
    ASSERT_GE(lines.size(), 3u) << redetected.out;
    EXPECT_EQ(lines[1], "[i] 色彩空间 mode=3（0=SDR 2=PQ 3=scRGB）SDR白点=180nits 峰值=240nits");
    EXPECT_EQ(lines[2], "[i] 指定：峰值=120nits SDR白点=180nits 曝光=1");

    // White given: the slider still moves the detected white, never the curve's.
    settings_.overrides = {0.0f, 60.0f, 2.0f / 3.0f};
    display_.SetWhite(0, 150.0f);
    PushHalfFrame(4, 2, dup_);
    const Shot slid = Take(false, false);
    ASSERT_TRUE(slid.ok) << slid.out;
    EXPECT_EQ(Constants(slid), (Pixel{170, 240, 60, 3}));
    EXPECT_EQ(ctx_.display.whiteNits, 150.0f);
    const std::vector<std::string> slidLines = Lines(slid.out);
    ASSERT_GE(slidLines.size(), 2u) << slid.out;
    EXPECT_EQ(slidLines[0],
              "[i] 色彩空间 mode=3（0=SDR 2=PQ 3=scRGB）SDR白点=150nits 峰值=240nits");
    EXPECT_EQ(slidLines[1], "[i] 指定：峰值=240nits SDR白点=60nits 曝光=0.6666667");
}

TEST_F(ToneCurveOverrideTest, SdrAndRawShotsKeepTheDetectedConstants) {
    // The curve too is the HDR curve's alone: these draws get 0.
    settings_.overrides = {120.0f, 60.0f, 0.25f, ToneCurve::Natural};
    // An SDR frame passes through; so does one on an HDR output that hands out 8 bits.
    for (const ColorMode mode : {ColorMode::Sdr, ColorMode::Pq}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ctx_.display.colorMode = mode;
        PushBgraFrame(4, 2, Varied);
        const Shot shot = Take(false, false);
        ASSERT_TRUE(shot.ok) << shot.out;
        EXPECT_EQ(Constants(shot), (Pixel{255, 255, 200, 0}));
    }
    // A raw shot of a turned desktop is drawn, with the raw mode (-1, stored as 0).
    ctx_.display.colorMode = ColorMode::Sdr;
    ctx_.rotation = DXGI_MODE_ROTATION_ROTATE180;
    PushBgraFrame(4, 2, Varied);
    const Shot raw = Take(false, true);
    ASSERT_TRUE(raw.ok) << raw.out;
    EXPECT_EQ(Constants(raw), (Pixel{255, 255, 200, 0}));
}

// HDR desktops through the real tone-mapper: every stored pixel against the CPU reference of the
// same arithmetic, dither included, upright in every rotation.
TEST_F(DisplayChangeTest, HdrStatisticsNameWhatSdrWhiteIsStoredAsWithTheValuesInUse) {
    struct Case {
        float white;              // detected
        float peak;               // detected
        ToneCurveOverrides given; // --peak, --white, --exposure
        int storedWhite;
    };
    const Case cases[] = {
        {200, 1000, {}, 191},
        {200, 1000, {400.0f, 0.0f, 0.0f}, 207},
        {200, 1000, {0.0f, 100.0f, 0.0f}, 188},
        {200, 1000, {0.0f, 0.0f, 16.0f}, 255},
        {240, 240, {}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.white << " " << c.peak << " " << c.given.peakNits
                                        << " " << c.given.whiteNits << " " << c.given.exposure);
        settings_.overrides = c.given;
        display_.SetWhite(0, c.white);
        SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, c.peak);
        // A window at the curve's SDR white: in scRGB, white / 80.
        const float curveWhite = c.given.whiteNits > 0.0f ? c.given.whiteNits : c.white;
        std::vector<std::uint16_t> halves(std::size_t(14) * 7 * 4, FloatToHalf(curveWhite / 80.0f));
        ASSERT_NO_FATAL_FAILURE(
            PushImage(dup_, DXGI_FORMAT_R16G16B16A16_FLOAT, 14, 7, halves.data(), 14 * 8));
        const Shot shot = Take(true, false);
        ASSERT_TRUE(shot.ok) << shot.out;
        // The value named is the one the shader stored, within the dither's one step.
        const DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(shot.out));
        ASSERT_TRUE(png.ok) << shot.out;
        for (std::size_t i = 0; i < png.bgra.size(); i += 4) {
            EXPECT_LE(std::abs(int(png.bgra[i + 2]) - c.storedWhite), 1) << i / 4;
        }
        const std::vector<std::string> lines = FromEcho(shot.out);
        ASSERT_EQ(lines.size(), 2u) << shot.out;
        const std::string tail = "（SDR 白按当前曲线存为 " + std::to_string(c.storedWhite) +
                                 "，全白/全黑说明色彩判断有问题）";
        EXPECT_EQ(lines[1].rfind("[i] 统计 均值="), 0u) << lines[1];
        EXPECT_EQ(lines[1].substr(lines[1].size() - tail.size()), tail) << lines[1];
    }
    // An SDR frame on the same desktop, raw or not, is stored as it came: the usual line.
    settings_.overrides = {};
    PushBgraFrame(7, 7, [](std::uint32_t, std::uint32_t) -> Pixel { return {9, 9, 9, 255}; });
    const Shot sdr = Take(true, false);
    ASSERT_TRUE(sdr.ok) << sdr.out;
    EXPECT_EQ(FromEcho(sdr.out).back(), StatsLine("9.0", 9));
}

TEST_F(DisplayChangeTest, HdrShotsMatchTheToneMapperReferenceInEveryRotation) {
    constexpr std::uint32_t W = 8;
    constexpr std::uint32_t H = 4;
    // scRGB from black to 1444 nits and one texel past 10,000, with some negative (out-of-gamut)
    // components; 10-bit PQ codes across their whole range.
    std::vector<std::uint16_t> halves;
    std::vector<float> scRgb;
    std::vector<std::uint32_t> codes;
    std::vector<float> pq;
    for (std::uint32_t i = 0; i < W * H; ++i) {
        std::uint32_t texel = 3u << 30;
        for (std::uint32_t c = 0; c < 3; ++c) {
            const std::uint32_t k = i * 3 + c;
            const float v = i == W * H - 1 ? 150.0f : c == 1 && i % 7 == 3 ? -0.3f : 0.002f * k * k;
            halves.push_back(FloatToHalf(v));
            scRgb.push_back(HalfToFloat(halves.back()));
            const std::uint32_t code = k * 1023 / (W * H * 3 - 1);
            texel |= code << (10 * c);
            pq.push_back(static_cast<float>(code) / 1023.0f);
        }
        halves.push_back(0x3C00);
        scRgb.push_back(1.0f);
        codes.push_back(texel);
        pq.push_back(1.0f);
    }
    struct Case {
        DXGI_FORMAT format;
        ColorMode colorMode;
        DXGI_MODE_ROTATION rotation;
        float white;
        float peak;
    };
    const Case cases[] = {
        {DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::ScRgb, DXGI_MODE_ROTATION_IDENTITY, 200, 1000},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::ScRgb, DXGI_MODE_ROTATION_ROTATE90, 240, 800},
        // FP16 duplication frames are scRGB also on a PQ output.
        {DXGI_FORMAT_R16G16B16A16_FLOAT, ColorMode::Pq, DXGI_MODE_ROTATION_ROTATE180, 203, 600},
        {DXGI_FORMAT_R10G10B10A2_UNORM, ColorMode::Pq, DXGI_MODE_ROTATION_ROTATE270, 200, 1000},
        {DXGI_FORMAT_R10G10B10A2_UNORM, ColorMode::Pq, DXGI_MODE_ROTATION_UNSPECIFIED, 203, 203},
    };
    for (const Case& c : cases) {
        const bool fp16 = c.format == DXGI_FORMAT_R16G16B16A16_FLOAT;
        SCOPED_TRACE(testing::Message() << "format " << int(c.format) << ", rotation "
                                        << int(c.rotation) << ", white " << c.white);
        ASSERT_NO_FATAL_FAILURE(fp16 ? PushImage(dup_, c.format, W, H, halves.data(), W * 8)
                                     : PushImage(dup_, c.format, W, H, codes.data(), W * 4));
        display_.SetWhite(0, c.white);
        SetOutputColorSpace(c.colorMode == ColorMode::Pq
                                ? DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020
                                : DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709,
                            c.peak);
        ASSERT_EQ(ctx_.display.colorMode, c.colorMode);
        ctx_.rotation = c.rotation;
        const Shot shot = Take(false, false);
        ASSERT_TRUE(shot.ok) << shot.out;
        const DecodedPng png = DecodePng(Zuno() + L"\\" + EchoedName(shot.out));
        ASSERT_TRUE(png.ok) << shot.out;
        const RefConstants k = {c.white, c.peak, 1.0f, fp16 ? 3.0f : 2.0f};
        const std::vector<std::uint8_t> want =
            RefToneMapImage(fp16 ? scRgb : pq, W, H, k, static_cast<std::uint32_t>(c.rotation));
        const RefSize size = RefRotatedSize(c.rotation, W, H);
        ASSERT_EQ(png.width, size.width);
        ASSERT_EQ(png.height, size.height);
        EXPECT_LE(RefWorstStep(png.bgra, want), 1);
    }
}

// --hdr: the HDR original beside the SDR shot, through the real PQ encoder (Wine's compiler
// takes it) and the real writer.
class HdrOriginalTest : public DisplayChangeTest {
  protected:
    void SetUp() override {
        DisplayChangeTest::SetUp();
        UseRenderer(true);
        // A display with a known colour volume, for mDCV.
        output_->desc1.RedPrimary[0] = 0.68f;
        output_->desc1.RedPrimary[1] = 0.32f;
        output_->desc1.GreenPrimary[0] = 0.265f;
        output_->desc1.GreenPrimary[1] = 0.69f;
        output_->desc1.BluePrimary[0] = 0.15f;
        output_->desc1.BluePrimary[1] = 0.06f;
        output_->desc1.WhitePoint[0] = 0.3127f;
        output_->desc1.WhitePoint[1] = 0.329f;
        output_->desc1.MaxLuminance = 603.698f;
        output_->desc1.MinLuminance = 0.05f;
        display_.Changed();
        ASSERT_TRUE(display_.Attach(ctx_));
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                                                  CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                                  factory_.putVoid()));
    }
    void TearDown() override {
        factory_.reset();
        DisplayChangeTest::TearDown();
    }

    // A shot whose device is lost (hung) at its mapsBefore-th Map, once per case, on an HDR
    // frame of an scRGB output whose targets exist: its first lines are c.lines, the press is
    // taken again on a new device, and check judges the echoed paths.
    struct DeviceLossCase {
        const char* what;
        int mapsBefore; // the 8-bit draw maps its constants and its staging texture first
        std::vector<std::string> lines;
    };
    template <std::size_t N>
    void ShootLosingTheDevice(const DeviceLossCase (&cases)[N],
                              const std::function<void(const std::vector<std::wstring>&)>& check) {
        ctx_.display.colorMode = ColorMode::ScRgb;
        SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
        PushHalfFrame(4, 2, dup_);
        ASSERT_TRUE(Shoot(false, false, true));
        gMovedFrameHalf = true;
        for (const DeviceLossCase& c : cases) {
            SCOPED_TRACE(c.what);
            PushHalfFrame(4, 2, dup_);
            ID3D11Device* lost = ctx_.gpu->device;
            lost->AddRef();
            gMovedDuplication = new FakeDuplication;
            output_->QueueDuplication(gMovedDuplication);
            const std::size_t before = Shots().size();
            LogCapture log;
            bool ok = false;
            {
                DeviceRemoval removal(lost);
                removal.RemoveAtMap(DXGI_ERROR_DEVICE_HUNG, c.mapsBefore);
                ok = Shoot(false, false, true);
            }
            const std::string out = log.Take();
            ASSERT_TRUE(ok) << out;
            const std::vector<std::string> lines = Lines(out);
            ASSERT_GE(lines.size(), c.lines.size()) << out;
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.lines.size()),
                      c.lines)
                << out;
            const std::vector<std::wstring> paths = Echoed(out);
            check(paths);
            EXPECT_EQ(Shots().size(), before + paths.size());
            EXPECT_NE(ctx_.gpu->device, lost);
            dup_ = gMovedDuplication;
            gMovedDuplication = nullptr;
            lost->Release();
        }
    }

    // The two echoed paths of a shot: SDR first, then the HDR original.
    std::vector<std::wstring> Echoed(const std::string& out) const {
        std::vector<std::wstring> paths;
        for (const std::string& line : Lines(out)) {
            if (line.rfind("[+] ", 0) == 0) {
                paths.emplace_back(line.begin() + 4, line.end()); // ASCII paths
            }
        }
        return paths;
    }

    // The HDR file's R, G, B values as WIC's decoder reads them.
    std::vector<std::uint16_t> Stored(const std::wstring& path) const {
        return DecodeFile48(factory_.get(), path);
    }

    ComTemp<IWICImagingFactory> factory_;
};

TEST_F(HdrOriginalTest, ScRgbFrameGivesBothFilesWithPqValuesAndTheHdrChunks) {
    // 0, 80, 203, 1000 and 10,000 nits, a negative component, more than 10,000 nits, a colour.
    const float texels[8][3] = {{0, 0, 0},
                                {1, 1, 1},
                                {2.5375f, 2.5375f, 2.5375f},
                                {12.5f, 12.5f, 12.5f},
                                {125, 125, 125},
                                {-0.5f, 2, 1},
                                {200, 200, 200},
                                {0.25f, 1.5f, 3}};
    std::vector<std::uint16_t> halves;
    for (const auto& t : texels) {
        for (const float v : {t[0], t[1], t[2], 1.0f}) {
            halves.push_back(FloatToHalf(v));
        }
    }
    ASSERT_NO_FATAL_FAILURE(
        PushImage(dup_, DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 1, halves.data(), 8 * 8));
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);

    LogCapture log;
    ASSERT_TRUE(Shoot(false, false, true));
    const std::string out = log.Take();
    const std::vector<std::wstring> paths = Echoed(out);
    ASSERT_EQ(paths.size(), 2u) << out;
    EXPECT_TRUE(IsShotName(EchoedName(out), L"Shot_Test", L"HDR.png")) << out;
    EXPECT_EQ(paths[1], HdrOriginalPath(paths[0]));
    EXPECT_EQ(paths[1].substr(paths[1].size() - 11), L"_HDR_PQ.png");
    EXPECT_EQ(Shots().size(), 2u);

    // Every value against the model of the encoding: within 2 of 65535; no alpha is stored.
    const std::vector<std::uint16_t> stored = Stored(paths[1]);
    ASSERT_EQ(stored.size(), 8u * 3);
    double fallSum = 0.0;
    for (int p = 0; p < 8; ++p) {
        const float rgb[3] = {HalfToFloat(halves[p * 4]), HalfToFloat(halves[p * 4 + 1]),
                              HalfToFloat(halves[p * 4 + 2])};
        double model[3] = {};
        RefPqEncodeScRgb(rgb, model);
        double brightest = 0.0;
        for (int c = 0; c < 3; ++c) {
            const int want = RefToUnorm16(model[c]);
            EXPECT_NEAR(stored[p * 3 + c], want, 2) << "pixel " << p << " channel " << c;
            brightest = std::max<double>(brightest, RefPQtoNits(stored[p * 3 + c] / 65535.0f));
        }
        fallSum += brightest;
    }

    // The chunks, each once, all between IHDR and the first IDAT.
    const std::vector<PngChunk> chunks = ReadChunks(ReadFileBytes(paths[1]));
    const std::vector<std::string> types = Types(chunks);
    ASSERT_GE(types.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 5),
              (std::vector<std::string>{"IHDR", "cICP", "mDCV", "cLLI", "IDAT"}));
    const Bytes file = ReadFileBytes(paths[1]);
    const Bytes cicp = {0x00, 0x00, 0x00, 0x04, 0x63, 0x49, 0x43, 0x50,
                        0x09, 0x10, 0x00, 0x01, 0x4D, 0x23, 0x23, 0xFE};
    EXPECT_NE(std::search(file.begin(), file.end(), cicp.begin(), cicp.end()), file.end());
    const Bytes& mdcv = chunks[2].data;
    ASSERT_EQ(mdcv.size(), 24u);
    EXPECT_EQ((mdcv[0] << 8) | mdcv[1], 34000);   // red x 0.68 in steps of 0.00002
    EXPECT_EQ((mdcv[14] << 8) | mdcv[15], 16450); // white y 0.329
    EXPECT_EQ(BigEndian32(&mdcv[16]), 6036980u);  // 603.698 nits in 0.0001
    EXPECT_EQ(BigEndian32(&mdcv[20]), 500u);      // 0.05 nits
    const Bytes& clli = chunks[3].data;
    ASSERT_EQ(clli.size(), 8u);
    EXPECT_NEAR(BigEndian32(&clli[0]) / 10000.0, 10000.0, 1.0); // the clamped pixels
    EXPECT_NEAR(BigEndian32(&clli[4]) / 10000.0, fallSum / 8.0, fallSum / 8.0 * 0.002);
}

TEST_F(HdrOriginalTest, ToneCurveOverridesLeaveTheOriginalAloneBesideItsShotInTheChosenFolder) {
    // 80, 1000 and 4000 nits and a colour, with the detected peak and white in between.
    std::vector<std::uint16_t> halves;
    for (const float v : {1.0f, 1.0f, 1.0f, 1.0f, 12.5f, 12.5f, 12.5f, 1.0f, 50.0f, 50.0f, 50.0f,
                          1.0f, 0.25f, 1.5f, 3.0f, 1.0f}) {
        halves.push_back(FloatToHalf(v));
    }
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    ctx_.display.peakNits = 603.698f;

    TempFolder chosen;
    std::vector<std::vector<std::uint16_t>> originals;
    for (const bool overridden : {false, true}) {
        SCOPED_TRACE(overridden);
        if (overridden) {
            settings_.overrides = {400.0f, 100.0f, 4.0f};
            settings_.shotFolder = chosen.path() + L"\\games\\one";
        }
        ASSERT_NO_FATAL_FAILURE(
            PushImage(dup_, DXGI_FORMAT_R16G16B16A16_FLOAT, 4, 1, halves.data(), 4 * 8));
        LogCapture log;
        ASSERT_TRUE(Shoot(false, false, true));
        const std::string out = log.Take();
        const std::vector<std::wstring> paths = Echoed(out);
        ASSERT_EQ(paths.size(), 2u) << out;
        EXPECT_EQ(paths[1], HdrOriginalPath(paths[0]));
        if (overridden) {
            EXPECT_EQ(ListFolder(settings_.shotFolder).size(), 2u);
            EXPECT_EQ(paths[0].rfind(settings_.shotFolder + L"\\", 0), 0u) << out;
        }
        originals.push_back(Stored(paths[1]));
        ASSERT_EQ(originals.back().size(), 4u * 3);
    }
    EXPECT_EQ(originals[0], originals[1]);
    EXPECT_EQ(Shots().size(), 2u); // the first pair only
}

TEST_F(HdrOriginalTest, PqFrameKeepsItsTenBitCodesExactlyInSixteenBits) {
    // Every 10-bit code once: 32 x 32 texels, red ascending, green descending, blue mixed.
    std::vector<std::uint32_t> texels;
    for (std::uint32_t i = 0; i < 1024; ++i) {
        const std::uint32_t b = (i * 37) % 1024;
        texels.push_back(i | ((1023 - i) << 10) | (b << 20) | (3u << 30));
    }
    ASSERT_NO_FATAL_FAILURE(
        PushImage(dup_, DXGI_FORMAT_R10G10B10A2_UNORM, 32, 32, texels.data(), 32 * 4));
    ctx_.display.colorMode = ColorMode::Pq;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 603.698f);

    LogCapture log;
    ASSERT_TRUE(Shoot(false, false, true));
    const std::vector<std::wstring> paths = Echoed(log.Take());
    ASSERT_EQ(paths.size(), 2u);
    const std::vector<std::uint16_t> stored = Stored(paths[1]);
    ASSERT_EQ(stored.size(), 1024u * 3);
    int wrong = 0;
    for (std::uint32_t i = 0; i < 1024; ++i) {
        const std::uint32_t codes[3] = {i, 1023 - i, (i * 37) % 1024};
        for (int c = 0; c < 3; ++c) {
            wrong += stored[i * 3 + c] != RefPq10ToUnorm16(codes[c]) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(HdrOriginalTest, SdrFrameWritesItsShotAndSaysItHasNoOriginal) {
    PushBgraFrame(4, 2, Varied);
    LogCapture log;
    EXPECT_TRUE(Shoot(false, false, true));
    const std::string out = log.Take();
    EXPECT_EQ(Echoed(out).size(), 1u) << out;
    EXPECT_EQ(Lines(out).back(),
              "[!] 这一帧不是 HDR 帧（fmt=87），没有 HDR 原图可存，只存了 SDR 图");
    EXPECT_EQ(Shots().size(), 1u);
}

TEST_F(HdrOriginalTest, RawShotsHaveNoOriginalAndSayNothingOfIt) {
    PushBgraFrame(4, 2, Varied);
    LogCapture log;
    EXPECT_TRUE(Shoot(false, true, true));
    const std::string out = log.Take();
    EXPECT_EQ(Echoed(out).size(), 1u) << out;
    EXPECT_EQ(out.find("HDR 原图"), std::string::npos) << out;
}

// A TDR while the original is drawn or read back is a device loss like one in the 8-bit draw: the
// press is taken again on a new device and both files are written.
TEST_F(HdrOriginalTest, ADeviceLostDuringTheOriginalsPassTakesThePressAgain) {
    const std::string reset = "[!] 显卡设备已重置（hr=0x887A0006），重建设备";
    const DeviceLossCase cases[] = {
        {"while the original is drawn",
         2,
         {"[x] Map 常量缓冲失败 hr=0x887A0005", "[x] HDR 原图：PQ 编码渲染失败", reset}},
        {"while the original is read back",
         3,
         {"[x] HDR 原图：Map staging 失败 hr=0x887A0005", reset}},
    };
    ShootLosingTheDevice(cases, [](const std::vector<std::wstring>& paths) {
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[1], HdrOriginalPath(paths[0]));
    });
}

TEST_F(HdrOriginalTest, OriginalsShareTheirShotsNameAndNumber) {
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    FixShotTime();
    const std::wstring stem = Zuno() + L"\\Shot_Test_20240131_235959_HDR";
    // One shot in the folder, its original kept and its 8-bit file moved away by the user.
    PushHalfFrame(4, 2, dup_);
    ASSERT_TRUE(Shoot(false, false, true));
    ASSERT_NE(DeleteFileW((stem + L".png").c_str()), 0);

    const wchar_t* const numbers[] = {L"_2", L"_3"};
    for (const wchar_t* number : numbers) {
        PushHalfFrame(4, 2, dup_);
        LogCapture log;
        ASSERT_TRUE(Shoot(false, false, true));
        const std::vector<std::wstring> paths = Echoed(log.Take());
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[0], stem + number + L".png");
        EXPECT_EQ(paths[1], stem + number + L"_PQ.png");
        EXPECT_EQ(paths[1], HdrOriginalPath(paths[0]));
    }
    EXPECT_EQ(Shots(), (std::vector<std::wstring>{
                           L"Shot_Test_20240131_235959_HDR_2.png",
                           L"Shot_Test_20240131_235959_HDR_2_PQ.png",
                           L"Shot_Test_20240131_235959_HDR_3.png",
                           L"Shot_Test_20240131_235959_HDR_3_PQ.png",
                           L"Shot_Test_20240131_235959_HDR_PQ.png",
                       }));
}

TEST_F(HdrOriginalTest, AFailedPassSaysSoOnceAndLeavesTheShot) {
    // Without the encoder and its targets the pass has nothing to draw with or into.
    UseRenderer(false);
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    PushHalfFrame(4, 2, dup_);
    LogCapture log;
    EXPECT_FALSE(Shoot(false, false, true));
    const std::string out = log.Take();
    const std::vector<std::string> echo = FromEcho(out);
    ASSERT_EQ(echo.size(), 2u) << out;
    EXPECT_EQ(echo[1], "[x] HDR 原图：PQ 编码渲染失败");
    const std::vector<std::wstring> files = Shots();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(IsShotName(files[0], L"Shot_Test", L"HDR.png"));
}

TEST_F(HdrOriginalTest, EveryFailureOfTheOriginalSaysWhichStepOnceAndLeavesTheShot) {
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    struct Case {
        const char* what;
        bool refuseMap; // the second read-back: the original's staging texture
        bool failStep;
        PngWriteStep step;
        const char* line;
    };
    const Case cases[] = {
        {"read-back", true, false, PngWriteStep::FileWrite,
         "[x] HDR 原图：Map staging 失败 hr=0x8007000E"},
        {"memory stream", false, true, PngWriteStep::Stream, "[x] HDR 原图：分配内存流失败"},
        {"encoder", false, true, PngWriteStep::Encoder,
         "[x] HDR 原图：启动 PNG 编码器失败 hr=0x8007000E"},
        {"file write", false, true, PngWriteStep::FileWrite, "[x] 写 PNG 失败 hr=0x8007000E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushHalfFrame(4, 2, dup_);
        if (c.failStep) {
            FailNextHdrPngStepForTesting(c.step, static_cast<std::int32_t>(0x8007000E));
        }
        int reads = 0;
        std::optional<MapFailure> refuse;
        if (c.refuseMap) {
            refuse.emplace(ctx_.gpu->context, [&reads](D3D11_MAP type) {
                return type == D3D11_MAP_READ && ++reads == 2;
            });
        }
        LogCapture log;
        EXPECT_FALSE(Shoot(false, false, true));
        refuse.reset();
        const std::string out = log.Take();
        const std::vector<std::string> echo = FromEcho(out);
        ASSERT_EQ(echo.size(), 2u) << out;
        EXPECT_EQ(echo[1], c.line);
        // The SDR file only: no original, no temporary file.
        const std::vector<std::wstring> files = Shots();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(IsShotName(files[0], L"Shot_Test", L"HDR.png"));
        DeleteFileW((Zuno() + L"\\" + files[0]).c_str());
    }
}

// --jpeg: the same shots as JPEG files, the HDR ones with their gain map.
class JpegShotTest : public HdrOriginalTest {
  protected:
    // An scRGB frame of 64 x 32: a dim ground, a sky at twice SDR white and a sun at eight times.
    void PushHdrScene() {
        std::vector<std::uint16_t> halves;
        for (std::uint32_t y = 0; y < 32; ++y) {
            for (std::uint32_t x = 0; x < 64; ++x) {
                const float v = y < 12 ? (x > 40 && x < 52 ? 20.0f : 5.0f) : 0.1f + x * 0.01f;
                for (const float c : {v, v * 0.9f, v * 0.8f, 1.0f}) {
                    halves.push_back(FloatToHalf(c));
                }
            }
        }
        PushImage(dup_, DXGI_FORMAT_R16G16B16A16_FLOAT, 64, 32, halves.data(), 64 * 8);
    }

    // The file's base image and that of the PNG shot of the same frame, decoded by WIC.
    static double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        EXPECT_EQ(a.size(), b.size());
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const double d = double(a[i]) - b[i];
            sum += i % 4 == 3 ? 0.0 : d * d;
        }
        return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * (a.size() * 3 / 4) / sum);
    }

    std::vector<std::uint8_t> Decoded(const std::wstring& path) const {
        UINT w = 0;
        UINT h = 0;
        return DecodeWithWic(path, &w, &h);
    }
};

TEST_F(JpegShotTest, HdrFrameGivesOneJpegWhoseBaseIsThePngsPixelsAndWhichCarriesAGainMap) {
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    PushHdrScene();
    ASSERT_TRUE(Shoot(false, false));
    PushHdrScene();
    LogCapture log;
    ASSERT_TRUE(Shoot(false, false, false, true));
    const std::string out = log.Take();
    const std::vector<std::wstring> paths = Echoed(out);
    ASSERT_EQ(paths.size(), 1u) << out;
    EXPECT_TRUE(IsShotName(EchoedName(out), L"Shot_Test", L"HDR.jpg")) << out;
    ASSERT_EQ(Shots().size(), 2u);
    const std::wstring png =
        Zuno() + L"\\" + (Shots()[0].find(L".png") != std::wstring::npos ? Shots()[0] : Shots()[1]);
    const double psnr = Psnr(Decoded(paths[0]), Decoded(png));
    std::printf("JPEG shot against the PNG shot of the same frame: PSNR %.2f dB\n", psnr);
    EXPECT_GE(psnr, 35.0);

    const std::vector<std::uint8_t> file = ReadFileBytes(paths[0]);
    ASSERT_TRUE(ReadJpegSegments(file).hasIso) << out;
    const std::size_t mapStart = GainMapStartOf(file);
    ASSERT_NE(mapStart, 0u) << out;
    const JpegSegments map = ReadJpegSegments(file, mapStart);
    ASSERT_TRUE(map.ok && map.hasIso);
    const IsoMetadata iso = ReadIsoMetadata(map.iso);
    ASSERT_TRUE(iso.ok);
    // The headroom is the monitor's: its peak over the SDR white in use.
    EXPECT_NEAR(iso.alternateHeadroom, std::log2(603.698 / ctx_.display.whiteNits), 1e-3);
    EXPECT_GT(iso.gainMapMax[0], 0.5);
}

// Without --hdr the press reads back only the 8-bit image, as a PNG press does, and what it holds
// is what it reserved: the gain map's light is in its alpha, the light the PQ original gives under
// the user's curve, within a code's step. A PNG press keeps alpha at 255.
TEST_F(JpegShotTest, ThePressReadsBackOnlyTheEightBitImageWithTheLightInItsAlpha) {
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    settings_.overrides = {500.0f, 250.0f, 0.0f};
    ShotFlags png;
    ShotFlags jpeg;
    jpeg.jpeg = true;
    ShotFlags both = jpeg;
    both.hdr = true;
    ShotJob plain;
    ShotJob light;
    ShotJob pq;
    for (auto [flags, job] :
         {std::pair{png, &plain}, std::pair{jpeg, &light}, std::pair{both, &pq}}) {
        PushHdrScene();
        std::uint64_t reserved = 0;
        LogCapture log;
        ASSERT_TRUE(CaptureShot(ctx_, *renderer_, settings_, flags, job,
                                [&reserved](std::uint64_t bytes) { reserved = bytes; }))
            << log.Take();
        EXPECT_EQ(job->lightInAlpha, flags.jpeg);
        EXPECT_EQ(reserved, ShotHeldBytes(*job));
        EXPECT_EQ(reserved, ExpectedShotBytes(ctx_, flags));
    }
    EXPECT_TRUE(light.pqPixels.empty());
    EXPECT_TRUE(light.lightInAlpha);
    EXPECT_EQ(light.pixels.size(), plain.pixels.size());
    // The pixel memory is the PNG press's to the byte.
    EXPECT_EQ(light.Bytes(), plain.Bytes());
    EXPECT_EQ(pq.pqPixels.size(), std::size_t(64) * 32 * 4);
    EXPECT_TRUE(pq.lightInAlpha);
    EXPECT_FALSE(plain.lightInAlpha);
    for (std::size_t i = 3; i < plain.pixels.size(); i += 4) {
        ASSERT_EQ(plain.pixels[i], 255) << "pixel " << i / 4;
    }
    // The colours are the PNG's, dither and all.
    for (std::size_t i = 0; i < plain.pixels.size(); ++i) {
        if (i % 4 != 3) {
            ASSERT_EQ(light.pixels[i], plain.pixels[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(light.gainWhiteNits, 250.0);
    EXPECT_EQ(light.gainPeakNits, 500.0);
    // The block light from the codes against the writer's own from the PQ original.
    GainMapSource source;
    source.base = pq.pixels.data();
    source.pq = pq.pqPixels.data();
    source.width = 64;
    source.height = 32;
    source.whiteNits = pq.gainWhiteNits;
    source.peakNits = pq.gainPeakNits;
    const std::vector<float> want = GainMapBlockNits(source, kGainMapScale);
    GainMapSource codes = source;
    codes.base = light.pixels.data();
    codes.pq = nullptr;
    codes.lightInAlpha = true;
    const std::vector<float> got = GainMapBlockNits(codes, kGainMapScale);
    ASSERT_EQ(want.size(), std::size_t(32) * 16);
    ASSERT_EQ(got.size(), want.size());
    const LightCodeRange range = LightCodeRangeOf(250.0, 500.0, kGainMapOffset);
    const double step = (range.high - range.low) / 255.0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const double error =
            std::log2((got[i] / 250.0 + kGainMapOffset) / (want[i] / 250.0 + kGainMapOffset));
        ASSERT_LE(std::abs(error), step)
            << "block " << i << ": " << got[i] << " against " << want[i];
    }
    // The sun is limited to the curve's peak.
    EXPECT_NEAR(*std::max_element(want.begin(), want.end()), 500.0, 1.0);
    EXPECT_NEAR(*std::max_element(got.begin(), got.end()), 500.0, 1.0);
    EXPECT_LT(ShotHeldBytes(light), ShotHeldBytes(pq));
}

// --jpeg alone, as start-up sets it up: no PQ encoder and no 16-bit targets on the device, and the
// JPEG still carries its gain map.
TEST_F(JpegShotTest, WithoutHdrNoSixteenBitTargetIsMade) {
    settings_.jpeg = true;
    ASSERT_FALSE(settings_.KeepsHdrOriginal());
    UseRenderer(settings_.KeepsHdrOriginal());
    EXPECT_EQ(renderer_->PipelinesOf(gpu_)->pqPixelShader, nullptr);
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    PushHdrScene();
    std::vector<DXGI_FORMAT> made;
    LogCapture log;
    {
        DeviceCreationFailure counting(ctx_.gpu->device, [&made](DeviceCreationFailure::Call call,
                                                                 const D3D11_TEXTURE2D_DESC* desc) {
            if (call == DeviceCreationFailure::Call::Texture2D) {
                made.push_back(desc->Format);
            }
            return false;
        });
        ASSERT_TRUE(Shoot(false, false, false, true));
    }
    const std::string out = log.Take();
    // The 8-bit target and its staging copy, and nothing in 16 bits.
    EXPECT_EQ(std::count(made.begin(), made.end(), DXGI_FORMAT_B8G8R8A8_UNORM), 2) << out;
    EXPECT_EQ(std::count(made.begin(), made.end(), DXGI_FORMAT_R16G16B16A16_UNORM), 0) << out;
    const ShotTargets* targets = renderer_->TargetsOf(ctx_);
    ASSERT_NE(targets, nullptr);
    EXPECT_NE(targets->targetTexture, nullptr);
    EXPECT_EQ(targets->hdrTargetTexture, nullptr);
    EXPECT_EQ(targets->hdrStagingTexture, nullptr);
    const std::vector<std::wstring> paths = Echoed(out);
    ASSERT_EQ(paths.size(), 1u) << out;
    EXPECT_TRUE(ReadJpegSegments(ReadFileBytes(paths[0])).hasMpf) << out;
}

// --clip --jpeg: the clipboard's CF_DIBV5 has an alpha mask, and the light codes in the shot's
// alpha are no transparency: the bitmap is opaque, its colours the shot's.
TEST_F(JpegShotTest, OnTheClipboardAnHdrShotsPixelsAreOpaque) {
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    settings_.clip = true;
    ShotFlags flags;
    flags.jpeg = true;
    PushHdrScene();
    ShotJob job;
    LogCapture log;
    ASSERT_TRUE(CaptureShot(ctx_, *renderer_, settings_, flags, &job)) << log.Take();
    ASSERT_TRUE(job.lightInAlpha);
    // The dim ground's codes lie well below 255: the test would see them.
    std::size_t coded = 0;
    for (std::size_t i = 3; i < job.pixels.size(); i += 4) {
        coded += job.pixels[i] < 200 ? 1 : 0;
    }
    ASSERT_GT(coded, job.pixels.size() / 8);
    ASSERT_TRUE(WriteShot(job)) << log.Take();
    ASSERT_NE(OpenClipboard(nullptr), 0);
    std::vector<std::uint8_t> dib;
    if (HANDLE block = GetClipboardData(CF_DIBV5)) {
        if (const void* bytes = GlobalLock(block)) {
            const auto* first = static_cast<const std::uint8_t*>(bytes);
            dib.assign(first, first + GlobalSize(block));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    ASSERT_GE(dib.size(), sizeof(BITMAPV5HEADER) + job.pixels.size()) << log.Take();
    const std::uint8_t* rows = dib.data() + sizeof(BITMAPV5HEADER);
    const std::size_t rowBytes = std::size_t(job.width) * 4;
    for (std::uint32_t y = 0; y < job.height; ++y) {
        // Bottom-up.
        const std::uint8_t* row = rows + std::size_t(job.height - 1 - y) * rowBytes;
        const std::uint8_t* shot = job.pixels.data() + std::size_t(y) * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            ASSERT_EQ(row[i], i % 4 == 3 ? 255 : shot[i]) << "row " << y << " byte " << i;
        }
    }
}

// --jpeg --hdr whose original cannot be made: the original's failure is the shot's, and the JPEG
// still carries its gain map, from the codes.
TEST_F(JpegShotTest, WithHdrAFailedOriginalLeavesTheJpegItsMap) {
    UseRenderer(false);
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    PushHdrScene();
    LogCapture log;
    EXPECT_FALSE(Shoot(false, false, true, true));
    const std::string out = log.Take();
    const std::vector<std::wstring> paths = Echoed(out);
    ASSERT_EQ(paths.size(), 1u) << out;
    EXPECT_EQ(paths[0].substr(paths[0].size() - 4), L".jpg");
    EXPECT_NE(out.find("[x] HDR 原图：PQ 编码渲染失败"), std::string::npos) << out;
    EXPECT_TRUE(ReadJpegSegments(ReadFileBytes(paths[0])).hasMpf) << out;

    // A failed original's buffer may be an earlier shot's, lent by the queue: the map never
    // takes its light from there (black would give no gain above 1/16 of a stop).
    ShotFlags flags;
    flags.jpeg = true;
    flags.hdr = true;
    PushHdrScene();
    ShotJob job;
    LogCapture second;
    ASSERT_TRUE(CaptureShot(ctx_, *renderer_, settings_, flags, &job)) << second.Take();
    ASSERT_EQ(job.original, HdrOriginal::Failed);
    job.pqPixels.assign(std::size_t(job.width) * job.height * 4, 0);
    EXPECT_FALSE(WriteShot(job));
    const std::vector<std::wstring> again = Echoed(second.Take());
    ASSERT_EQ(again.size(), 1u);
    const std::vector<std::uint8_t> file = ReadFileBytes(again[0]);
    const std::size_t mapStart = GainMapStartOf(file);
    ASSERT_NE(mapStart, 0u);
    const JpegSegments map = ReadJpegSegments(file, mapStart);
    ASSERT_TRUE(map.ok && map.hasIso);
    const IsoMetadata iso = ReadIsoMetadata(map.iso);
    ASSERT_TRUE(iso.ok);
    EXPECT_GT(iso.gainMapMax[0], 0.5);
}

// Shading such as a desktop's: JPEG's own loss stays small on it.
Pixel Smooth(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(40 + 4 * x), static_cast<std::uint8_t>(60 + 8 * y),
            static_cast<std::uint8_t>(200 - 2 * x), 255};
}

TEST_F(JpegShotTest, SdrAndRawShotsArePlainJpegsOfTheirPixels) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        PushBgraFrame(48, 16, Smooth);
        LogCapture log;
        ASSERT_TRUE(Shoot(false, raw, false, true));
        const std::string out = log.Take();
        const std::vector<std::wstring> paths = Echoed(out);
        ASSERT_EQ(paths.size(), 1u) << out;
        EXPECT_EQ(paths[0].substr(paths[0].size() - 4), L".jpg");
        const JpegSegments segments = ReadJpegSegments(ReadFileBytes(paths[0]));
        ASSERT_TRUE(segments.ok);
        EXPECT_FALSE(segments.hasMpf);
        EXPECT_FALSE(segments.hasIso);
        EXPECT_TRUE(segments.xmp.empty());
        const std::vector<std::uint8_t> pixels = BgraBytes(48, 16, Smooth);
        EXPECT_GE(Psnr(Decoded(paths[0]), pixels), 35.0);
    }
}

TEST_F(JpegShotTest, WithHdrTheOriginalSharesTheJpegsStemAsAPng) {
    ctx_.display.colorMode = ColorMode::ScRgb;
    SetOutputColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 603.698f);
    FixShotTime();
    const std::wstring stem = Zuno() + L"\\Shot_Test_20240131_235959_HDR";
    for (const wchar_t* number : {L"", L"_2"}) {
        PushHdrScene();
        LogCapture log;
        ASSERT_TRUE(Shoot(false, false, true, true));
        const std::vector<std::wstring> paths = Echoed(log.Take());
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[0], stem + number + L".jpg");
        EXPECT_EQ(paths[1], stem + number + L"_PQ.png");
    }
}

} // namespace
