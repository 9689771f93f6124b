// The shot command in one go: the capture's job written on the calling thread.
#include "output/TakeShot.h"

#include <windows.h>

#include <string>

#include "output/ShotCapture.h"
#include "output/ShotFile.h"
#include "output/ShotWrite.h"

std::wstring HdrOriginalPath(const std::wstring& sdrPath) {
    return WithSuffixBeforePng(sdrPath, kHdrOriginalSuffix);
}

std::string ShotPathToUtf8(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    const int size = static_cast<int>(path.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

bool TakeShot(CaptureContext& ctx, bool printStats, bool raw, bool hdr) {
    ShotFlags flags;
    flags.stats = printStats;
    flags.raw = raw;
    flags.hdr = hdr && !raw; // raw shots are 8-bit frames: they have no HDR original
    ShotJob job;
    return CaptureShot(ctx, flags, &job) && WriteShot(job);
}
