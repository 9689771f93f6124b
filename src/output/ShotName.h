// Where a shot goes and what it is called.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "common/ColorMode.h"

// USERPROFILE\Pictures\ZUNO, created if missing; "." when USERPROFILE is unset or empty.
std::wstring GetShotFolder();

// The folder chosen with --dir (from ResolveShotFolder), created with every missing level above
// it; the default above when chosen is empty.
std::wstring GetShotFolder(const std::wstring& chosen);

// path made absolute against the current folder, without trailing separators, in the "\\?\"
// form when a shot's name after it could pass MAX_PATH. Empty when the system refuses the path.
std::wstring ResolveShotFolder(const std::wstring& path);

// The folder GetShotFolder(chosen) gives, without creating anything.
std::wstring ShotFolderPath(const std::wstring& chosen);

// A file-name-safe fragment of title: at most maxLength kept code units, "shot" if none survive.
std::wstring SanitizeTitle(const std::wstring& title, std::size_t maxLength);

// <fragment>_<yyyymmdd>_<hhmmss>_<SDR|HDR>[_raw].png from the foreground window's title.
std::wstring BuildShotFileName(const SYSTEMTIME& time, ColorMode mode, bool raw);

// The same name as a JPEG's: ".png" becomes ".jpg".
std::wstring AsJpegName(const std::wstring& pngName);

// The local time a shot is named after: the clock's, or the one a test set.
SYSTEMTIME ShotTime();

// For tests: ShotTime gives *time from now on, so that shots share a name; null gives the clock
// back.
void SetShotTimeForTesting(const SYSTEMTIME* time);

// What the HDR original adds to its shot's name before ".png".
inline constexpr wchar_t kHdrOriginalSuffix[] = L"_PQ";

// The HDR original's name for the SDR file at sdrPath: ".png" becomes "_PQ.png".
std::wstring HdrOriginalPath(const std::wstring& sdrPath);

// The shot path as the echo prints it: UTF-8, with U+FFFD for a lone surrogate half that the
// file name may keep.
std::string ShotPathToUtf8(const std::wstring& path);
