// One screenshot from acquisition to the echoed file path.
#pragma once

#include <string>

#include "capture/CaptureContext.h"

// True when the PNG was written and its path echoed; statistics never change the result. With hdr
// (ignored for raw shots) an HDR frame's original is written beside it as a 16-bit PQ PNG under
// the shot's own name and number (HdrOriginalPath), and the result is true only when both files
// were written; a failed original prints one line saying which step failed. An SDR frame gets a
// line saying that it has no original.
bool TakeShot(CaptureContext& ctx, bool printStats, bool raw, bool hdr = false);

// What the HDR original adds to its shot's name before ".png".
inline constexpr wchar_t kHdrOriginalSuffix[] = L"_PQ";

// The HDR original's name for the SDR file at sdrPath: ".png" becomes "_PQ.png".
std::wstring HdrOriginalPath(const std::wstring& sdrPath);

// The shot path as the echo prints it: UTF-8, with U+FFFD for a lone surrogate half that the
// file name may keep.
std::string ShotPathToUtf8(const std::wstring& path);
