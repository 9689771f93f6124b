// Bad input as a new user would produce it: random window titles, odd USERPROFILE values, and shot
// folders that cannot take a file. The shot either lands where it should or fails leaving nothing.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ShotTestSupport.h"
#include "common/ComRelease.h"
#include "output/ShotName.h"
#include "output/TakeShot.h"
#include "support/FakeDuplication.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "tonemap/ToneMapPipeline.h"

namespace {

constexpr std::wstring_view kForbidden = L"\\/:*?\"<>|";

// Small, fast, seeded generator: a million titles must not spend their time in the generator.
struct Rng {
    std::uint64_t state;
    std::uint32_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

// Appends one random piece of a title: a control character, a forbidden character, a space,
// ASCII, DEL or C1, a lone high or low surrogate half, a surrogate pair, or another BMP unit.
// A hostile mix is mostly units that must be dropped, so the limit is reached late or never.
void AppendUnit(Rng& rng, bool hostile, std::wstring& title) {
    const std::uint32_t kind = hostile && rng.Below(10) != 0 ? rng.Below(20) : rng.Below(100);
    if (kind < 10) {
        title.push_back(static_cast<wchar_t>(rng.Below(32)));
    } else if (kind < 20) {
        title.push_back(kForbidden[rng.Below(static_cast<std::uint32_t>(kForbidden.size()))]);
    } else if (kind < 28) {
        title.push_back(L' ');
    } else if (kind < 53) {
        title.push_back(static_cast<wchar_t>(33 + rng.Below(94)));
    } else if (kind < 58) {
        title.push_back(static_cast<wchar_t>(127 + rng.Below(33)));
    } else if (kind < 65) {
        title.push_back(static_cast<wchar_t>(0xD800 + rng.Below(0x400)));
    } else if (kind < 72) {
        title.push_back(static_cast<wchar_t>(0xDC00 + rng.Below(0x400)));
    } else if (kind < 80) {
        title.push_back(static_cast<wchar_t>(0xD800 + rng.Below(0x400)));
        title.push_back(static_cast<wchar_t>(0xDC00 + rng.Below(0x400)));
    } else {
        wchar_t c = static_cast<wchar_t>(0xA0 + rng.Below(0x10000 - 0xA0));
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = static_cast<wchar_t>(c - 0x800); // surrogates have their own kinds above
        }
        title.push_back(c);
    }
}

// Titles are slices of two long random sequences, one of ordinary and one of hostile units, so
// that a million of them cost little to make. Any slice of a random sequence is random, and its
// ends cut surrogate pairs as real truncated titles do.
class TitleSource {
  public:
    explicit TitleSource(std::uint64_t seed) : rng_{seed} {
        for (int pool = 0; pool < 2; ++pool) {
            pools_[pool].reserve(kPoolUnits + 1);
            while (pools_[pool].size() < kPoolUnits) {
                AppendUnit(rng_, pool == 1, pools_[pool]);
            }
        }
    }

    // Mostly short titles, some long, a few far longer than any window title.
    std::wstring Next(std::size_t maxLength) {
        const std::uint32_t band = rng_.Below(1000);
        std::size_t length = band < 700   ? rng_.Below(61)
                             : band < 900 ? rng_.Below(301)
                             : band < 998 ? 300 + rng_.Below(2701)
                                          : 3000 + rng_.Below(60001);
        length = length < maxLength ? length : maxLength;
        const std::wstring& pool = pools_[rng_.Below(5) == 0 ? 1 : 0];
        const std::size_t offset = rng_.Below(static_cast<std::uint32_t>(pool.size() - length));
        return pool.substr(offset, length);
    }

    Rng& rng() { return rng_; }

  private:
    static constexpr std::size_t kPoolUnits = 1 << 20;
    Rng rng_;
    std::wstring pools_[2];
};

bool Kept(wchar_t c) {
    return c >= 32 && kForbidden.find(c) == std::wstring_view::npos;
}

// The first 40 units that survive, spaces as underscores; "shot" when none does.
std::wstring ExpectedFragment(const std::wstring& title) {
    std::wstring kept;
    for (std::size_t i = 0; i < title.size() && kept.size() < 40; ++i) {
        if (Kept(title[i])) {
            kept.push_back(title[i] == L' ' ? L'_' : title[i]);
        }
    }
    return kept.empty() ? L"shot" : kept;
}

std::string Hex(const std::wstring& text) {
    std::string out;
    const char* digits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size() && i < 48; ++i) {
        const auto u = static_cast<unsigned>(text[i]);
        out += ' ';
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += digits[(u >> shift) & 15];
        }
    }
    return out + (text.size() > 48 ? " ..." : "");
}

// What no fragment may hold, whatever the title was.
::testing::AssertionResult IsSafeFragment(const std::wstring& fragment) {
    if (fragment.empty() || fragment.size() > 40) {
        return ::testing::AssertionFailure() << "length " << fragment.size();
    }
    for (const wchar_t c : fragment) {
        if (!Kept(c) || c == L' ') {
            return ::testing::AssertionFailure() << "holds unit " << static_cast<unsigned>(c);
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(SanitizeTitleFuzz, MillionRandomTitlesGiveSafeFragments) {
    TitleSource titles(0x5EED5EED12345678ull);
    int failures = 0;
    std::size_t unitsSeen = 0;
    std::size_t shots = 0;
    std::size_t cutAfterDrops = 0;
    for (int round = 0; round < 1000000 && failures < 10; ++round) {
        const std::wstring title = titles.Next(70000);
        unitsSeen += title.size();
        const std::wstring fragment = SanitizeTitle(title, 40);
        const ::testing::AssertionResult safe = IsSafeFragment(fragment);
        const std::wstring expected = ExpectedFragment(title);
        if (!safe || fragment != expected) {
            ++failures;
            ADD_FAILURE() << "round " << round << " title" << Hex(title) << "\n fragment"
                          << Hex(fragment) << "\n expected" << Hex(expected) << "\n "
                          << safe.message();
        }
        shots += fragment == L"shot" ? 1 : 0;
        cutAfterDrops += fragment.size() == 40 && title.substr(0, 40) != fragment ? 1 : 0;
    }
    // The titles were as varied as meant: long ones, ones of which nothing survives, and ones
    // cut at the limit only after dropped units.
    EXPECT_GT(unitsSeen, 100000000u);
    EXPECT_GT(shots, 10000u);
    EXPECT_GT(cutAfterDrops, 10000u);
}

TEST(SanitizeTitleFuzz, HugeTitlesAreCutByWhatIsKept) {
    struct Case {
        const char* what;
        std::wstring title;
        std::wstring fragment;
    };
    const Case cases[] = {
        {"a million forbidden units, then one letter", std::wstring(1000000, L'|') + L"x", L"x"},
        {"a million controls, then a pair", std::wstring(1000000, L'\x1F') + L"\xD83D\xDE00",
         L"\xD83D\xDE00"},
        {"a million spaces", std::wstring(1000000, L' '), std::wstring(40, L'_')},
        {"a million lone low halves", std::wstring(1000000, L'\xDC00'),
         std::wstring(40, L'\xDC00')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SanitizeTitle(c.title, 40), c.fragment) << c.what;
    }
}

namespace {

std::wstring Digits(unsigned value, int width) {
    std::wstring text = std::to_wstring(value);
    return std::wstring(static_cast<std::size_t>(width) - text.size(), L'0') + text;
}

} // namespace

TEST(BuildShotFileNameFuzz, RandomWindowTitlesAndTimesGiveWellFormedNames) {
    TitleSource titles(0xC0FFEEull);
    Rng& rng = titles.rng();
    const ColorMode modes[] = {ColorMode::Sdr, ColorMode::Pq, ColorMode::ScRgb};
    int failures = 0;
    for (int round = 0; round < 2000 && failures < 10; ++round) {
        std::wstring title = titles.Next(500);
        for (wchar_t& c : title) {
            c = c == L'\0' ? L'\x01' : c; // a window title ends at its first NUL
        }
        ASSERT_IN_FOREGROUND(title) << "round " << round << Hex(title);
        SYSTEMTIME t = {};
        t.wYear = static_cast<WORD>(1601 + rng.Below(9999 - 1601 + 1));
        t.wMonth = static_cast<WORD>(1 + rng.Below(12));
        t.wDay = static_cast<WORD>(1 + rng.Below(31));
        t.wHour = static_cast<WORD>(rng.Below(24));
        t.wMinute = static_cast<WORD>(rng.Below(60));
        t.wSecond = static_cast<WORD>(rng.Below(60));
        t.wMilliseconds = static_cast<WORD>(rng.Below(1000));
        const ColorMode mode = modes[rng.Below(3)];
        const bool raw = rng.Below(2) == 1;

        const std::wstring name = BuildShotFileName(t, mode, raw);
        // Only 255 units of a title are read.
        const std::wstring fragment = ExpectedFragment(title.substr(0, 255));
        const std::wstring expected =
            fragment + L"_" + Digits(t.wYear, 4) + Digits(t.wMonth, 2) + Digits(t.wDay, 2) + L"_" +
            Digits(t.wHour, 2) + Digits(t.wMinute, 2) + Digits(t.wSecond, 2) + L"_" +
            (mode == ColorMode::Sdr ? L"SDR" : L"HDR") + (raw ? L"_raw" : L"") + L".png";
        if (name != expected || name.size() > 68 || !IsSafeFragment(fragment)) {
            ++failures;
            ADD_FAILURE() << "round " << round << " title" << Hex(title) << "\n name" << Hex(name)
                          << "\n expected" << Hex(expected);
        }
    }
}

// --- shots into odd profiles and folders that cannot take a file ---

namespace {

std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// Every entry below folder, as paths relative to it; folders end in a separator
// ("Pictures\", "Pictures\ZUNO\", "Pictures\ZUNO\a.png").
void ListTree(const std::wstring& folder, const std::wstring& prefix,
              std::vector<std::wstring>* out) {
    for (const std::wstring& name : ListFolder(folder)) {
        const std::wstring path = folder + L"\\" + name;
        if (IsDirectory(path)) {
            out->push_back(prefix + name + L"\\");
            ListTree(path, prefix + name + L"\\", out);
        } else {
            out->push_back(prefix + name);
        }
    }
}

std::vector<std::wstring> EntriesBelow(const std::wstring& folder) {
    std::vector<std::wstring> files;
    ListTree(folder, L"", &files);
    return files;
}

// A folder path of exactly length units below root, made of components a file system takes.
std::wstring MakeLongFolder(const std::wstring& root, std::size_t length) {
    std::wstring path = root;
    while (length - path.size() > 101) {
        path += L"\\" + std::wstring(100, L'p');
        CreateDirectoryW(path.c_str(), nullptr);
    }
    path += L"\\" + std::wstring(length - path.size() - 1, L'q');
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

void WriteTextFile(const std::wstring& path, const std::string& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

class ShotFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_FALSE(root_.path().empty());
        ASSERT_TRUE(CreateTestDevice(ctx_, gpu_));
        ASSERT_TRUE(CreateToneMapPipeline(*ctx_.gpu));
        std::vector<std::uint8_t> bytes(4 * 3 * 4, 0x80);
        ComTemp<ID3D11Texture2D> image(CreateTestTexture(
            ctx_.gpu->device, 4, 3, DXGI_FORMAT_B8G8R8A8_UNORM, bytes.data(), 16));
        ASSERT_TRUE(image);
        dup_ = new FakeDuplication;
        dup_->loop = true; // a new desktop image at every shot
        dup_->PushFrame(image.get());
        ctx_.duplication = dup_;
        ASSERT_IN_FOREGROUND(L"Folder Test");
    }
    void TearDown() override {
        dup_->CheckReturned();
        EXPECT_EQ(dup_->releaseFrames, dup_->framesAcquired);
        EXPECT_EQ(dup_->faults, 0);
        EXPECT_EQ(dup_->textureRefsLeaked, 0);
        ReleaseContext(ctx_);
        ReleaseGpuDevice(gpu_);
        CoUninitialize();
    }

    struct Shot {
        bool ok;
        std::string out;
        std::wstring echoed;             // the path of the "[+] " line
        std::vector<std::string> others; // lines other than the echo and the rebuild line
    };
    Shot Take() {
        LogCapture log;
        Shot shot;
        shot.ok = TakeShot(ctx_, false, false);
        shot.out = log.Take();
        for (const std::string& line : Lines(shot.out)) {
            if (line.rfind("[+] ", 0) == 0) {
                shot.echoed = Widen(line.substr(4));
            } else if (line.rfind("[i] 目标重建 ", 0) != 0) {
                shot.others.push_back(line);
            }
        }
        return shot;
    }

    TempFolder root_;
    FakeLeakGuard leaks_;
    GpuDevice gpu_;
    CaptureContext ctx_;
    FakeDuplication* dup_ = nullptr; // owned by ctx_
};

} // namespace

TEST_F(ShotFolderTest, UnsetOrEmptyProfileShootsIntoTheCurrentDirectory) {
    for (const auto& value : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        TempFolder cwd;
        ScopedCurrentDirectory inCwd(cwd.path());
        ScopedProfile env(value);
        EXPECT_EQ(GetShotFolder(), L".");
        const Shot shot = Take();
        ASSERT_TRUE(shot.ok) << shot.out;
        EXPECT_TRUE(shot.others.empty()) << shot.out;
        // The echo is the path as used, relative: ".\" and the name.
        ASSERT_EQ(shot.echoed.rfind(L".\\Folder_Test_", 0), 0u) << shot.out;
        const std::vector<std::wstring> files = EntriesBelow(cwd.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(L".\\" + files[0], shot.echoed);
        EXPECT_TRUE(DecodePng(cwd.path() + L"\\" + files[0]).ok);
    }
}

TEST_F(ShotFolderTest, ProfileOf300UnitsIsUsedWhole) {
    const std::wstring profile = MakeLongFolder(root_.path(), 300);
    ASSERT_EQ(profile.size(), 300u);
    ASSERT_TRUE(IsDirectory(profile));
    ScopedProfile env(profile);
    EXPECT_EQ(GetShotFolder(), profile + L"\\Pictures\\ZUNO");
    const Shot shot = Take();
    ASSERT_TRUE(shot.ok) << shot.out;
    EXPECT_TRUE(shot.others.empty()) << shot.out;
    const std::vector<std::wstring> entries = EntriesBelow(profile);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], L"Pictures\\");
    EXPECT_EQ(entries[1], L"Pictures\\ZUNO\\");
    EXPECT_EQ(entries[2].rfind(L"Pictures\\ZUNO\\Folder_Test_", 0), 0u);
    EXPECT_EQ(profile + L"\\" + entries[2], shot.echoed);
    EXPECT_TRUE(DecodePng(shot.echoed).ok);
    // Nothing was made beside the profile from a cut-off copy of its path.
    const std::wstring parent = profile.substr(0, profile.rfind(L'\\'));
    EXPECT_EQ(ListFolder(parent).size(), 1u);
}

TEST_F(ShotFolderTest, FolderThatCannotTakeTheFileFailsTheShotAndLeavesNothing) {
    struct Case {
        const char* what;
        // Prepares the profile below base; returns the USERPROFILE value to use.
        std::wstring (*prepare)(const std::wstring& base);
    };
    const Case cases[] = {
        {"profile is a file",
         [](const std::wstring& base) {
             WriteTextFile(base + L"\\profile", "not a folder");
             return base + L"\\profile";
         }},
        {"profile folder missing", [](const std::wstring& base) { return base + L"\\gone"; }},
        {"a file named Pictures in the way",
         [](const std::wstring& base) {
             WriteTextFile(base + L"\\Pictures", "not a folder");
             return base;
         }},
        {"a file named ZUNO in the way",
         [](const std::wstring& base) {
             CreateDirectoryW((base + L"\\Pictures").c_str(), nullptr);
             WriteTextFile(base + L"\\Pictures\\ZUNO", "not a folder");
             return base;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder base;
        const std::wstring profile = c.prepare(base.path());
        const std::vector<std::wstring> before = EntriesBelow(base.path());
        std::vector<std::vector<std::uint8_t>> contents;
        for (const std::wstring& entry : before) {
            contents.push_back(ReadFileBytes(base.path() + L"\\" + entry));
        }
        ScopedProfile env(profile);
        EXPECT_EQ(GetShotFolder(), profile + L"\\Pictures\\ZUNO");
        const Shot shot = Take();
        EXPECT_FALSE(shot.ok);
        // The folder is missing before anything is written: one line says so, no file or
        // folder is made, and what was in the way is untouched.
        ASSERT_EQ(shot.others.size(), 1u) << shot.out;
        EXPECT_EQ(shot.others[0].rfind("[x] 写 PNG：文件夹不存在或不是文件夹 hr=0x8007", 0), 0u)
            << shot.out;
        EXPECT_TRUE(shot.echoed.empty()) << shot.out;
        EXPECT_EQ(EntriesBelow(base.path()), before);
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i].back() != L'\\') {
                EXPECT_EQ(ReadFileBytes(base.path() + L"\\" + before[i]), contents[i]);
            }
        }
    }

    // With a usable profile again, the next shot is written.
    ScopedProfile env(root_.path());
    const Shot shot = Take();
    ASSERT_TRUE(shot.ok) << shot.out;
    EXPECT_EQ(ListFolder(root_.path() + L"\\Pictures\\ZUNO").size(), 1u);
}

TEST_F(ShotFolderTest, ReadOnlyProfileFailsTheShotAndLeavesNothing) {
    // Wine, like Windows, ignores the read-only attribute on folders, and these tests may run as
    // root, who may write anywhere on an ordinary file system; Linux's sysfs refuses new entries
    // even to root. Z: is Wine's drive for the Unix root.
    const std::wstring readOnly = L"Z:\\sys\\kernel";
    if (!IsDirectory(readOnly)) {
        GTEST_SKIP() << "no read-only folder to shoot into (Z:\\sys\\kernel)";
    }
    const std::vector<std::wstring> before = ListFolder(readOnly);
    ScopedProfile env(readOnly);
    const Shot shot = Take();
    EXPECT_FALSE(shot.ok);
    // The shot folder could not be made, and the writer says so.
    ASSERT_EQ(shot.others.size(), 1u) << shot.out;
    EXPECT_EQ(shot.others[0].rfind("[x] 写 PNG：文件夹不存在或不是文件夹 hr=0x8007", 0), 0u)
        << shot.out;
    EXPECT_TRUE(shot.echoed.empty()) << shot.out;
    EXPECT_FALSE(IsDirectory(readOnly + L"\\Pictures"));
    EXPECT_EQ(ListFolder(readOnly), before);
}

TEST_F(ShotFolderTest, ShotFolderMarkedReadOnlyStillTakesShots) {
    // The attribute means nothing for a folder on Windows (Explorer shows it on many system
    // folders); a shot must not be refused because of it.
    ScopedProfile env(root_.path());
    const std::wstring zuno = GetShotFolder();
    ASSERT_NE(SetFileAttributesW(zuno.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    const Shot shot = Take();
    SetFileAttributesW(zuno.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(shot.ok) << shot.out;
    EXPECT_EQ(ListFolder(zuno).size(), 1u);
}
