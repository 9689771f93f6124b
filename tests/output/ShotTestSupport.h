// Test helpers of the output tests: a private profile folder, a titled foreground window, listing
// and decoding the files a shot leaves.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/WineDetect.h"

// A fresh empty folder below the temporary folder, removed with all its content at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }

  private:
    std::wstring path_;
};

// Sets USERPROFILE (or removes it, for std::nullopt) and restores the previous state at the end.
class ScopedProfile {
  public:
    explicit ScopedProfile(const std::optional<std::wstring>& value);
    ~ScopedProfile();
    ScopedProfile(const ScopedProfile&) = delete;
    ScopedProfile& operator=(const ScopedProfile&) = delete;

  private:
    std::optional<std::wstring> saved_;
};

// Makes folder the current directory and returns to the previous one at the end.
class ScopedCurrentDirectory {
  public:
    explicit ScopedCurrentDirectory(const std::wstring& folder);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

  private:
    std::wstring saved_;
};

// Puts a visible top-level window with this title in the foreground. Windows may keep another
// window in front of a process it started in the background (a test runner's child): Refused.
// One window serves the whole test program and is never destroyed, because hiding or destroying
// a window costs Wine two seconds.
enum class Foreground { Shown, Refused, Failed };
Foreground ShowForegroundWindow(const std::wstring& title);

// In a test or SetUp: shows the window with this title in front, skips the test with the reason
// when Windows refuses the foreground (Wine never does, so there it fails), and fails when the
// window or its title is missing. Takes a message like ASSERT_EQ.
#define ASSERT_IN_FOREGROUND(title)                                                                \
    if (const Foreground shown_ = ShowForegroundWindow(title);                                     \
        shown_ == Foreground::Refused && !RunningUnderWine())                                      \
        GTEST_SKIP() << "Windows keeps another window in front of this test's window";             \
    else                                                                                           \
        ASSERT_EQ(shown_, Foreground::Shown)

// The names of the entries of folder, without "." and "..", sorted.
std::vector<std::wstring> ListFolder(const std::wstring& folder);

bool IsDirectory(const std::wstring& path);

std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path);

// What a PNG file holds: its IHDR fields as stored, and its pixels decoded by WIC as tightly
// packed 32bppBGRA rows.
struct DecodedPng {
    bool ok = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = -1;
    int colorType = -1;
    int interlace = -1;
    std::vector<std::uint8_t> bgra;
};

// Needs a COM apartment on the calling thread.
DecodedPng DecodePng(const std::wstring& path);

// The first frame of the file at path as WIC's decoder for its format hands it out, as tightly
// packed 32bppBGRA rows; empty on failure.
std::vector<std::uint8_t> DecodeWithWic(const std::wstring& path, UINT* width, UINT* height);

// The first frame of decoder as tightly packed 48bppRGB rows (R, G, B values in the machine's
// order); empty on failure or when the decoder hands out another format.
std::vector<std::uint16_t> ReadFrame48(IWICBitmapDecoder* decoder, UINT* width, UINT* height);

// The file decoded by WIC's PNG decoder, as ReadFrame48 gives it.
std::vector<std::uint16_t> DecodeFile48(IWICImagingFactory* factory, const std::wstring& path,
                                        UINT* width = nullptr, UINT* height = nullptr);
