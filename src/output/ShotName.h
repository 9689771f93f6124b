// Where a shot goes and what it is called.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "common/ColorMode.h"

// USERPROFILE\Pictures\ZUNO, created if missing; "." when USERPROFILE is unset or empty.
std::wstring GetShotFolder();

// The same folder, without creating anything.
std::wstring ShotFolderPath();

// A file-name-safe fragment of title: at most maxLength kept code units, "shot" if none survive.
std::wstring SanitizeTitle(const std::wstring& title, std::size_t maxLength);

// <fragment>_<yyyymmdd>_<hhmmss>_<SDR|HDR>[_raw].png from the foreground window's title.
std::wstring BuildShotFileName(const SYSTEMTIME& time, ColorMode mode, bool raw);
