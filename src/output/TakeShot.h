// One screenshot from acquisition to the echoed file path.
#pragma once

#include <string>

#include "capture/CaptureContext.h"

// True when the PNG was written and its path echoed; statistics never change the result.
bool TakeShot(CaptureContext& ctx, bool printStats, bool raw);

// The shot path as the echo prints it: UTF-8, with U+FFFD for a lone surrogate half that the
// file name may keep.
std::string ShotPathToUtf8(const std::wstring& path);
