// What the HDR original costs on the CPU: the MaxCLL/MaxFALL pass over a mapped 16-bit PQ frame,
// and, in the Windows build under Wine, WriteHdrPng (our encoder, temporary file, move into place)
// next to WIC's encoder writing the same frame straight to a file as 64bppRGBA. The frame is
// BenchFrames' game-like scene, PQ-encoded.
//
// Limits: Wine's PNG encoder is libpng and says nothing about Microsoft's on Windows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchFrames.h"
#include "BenchSpread.h"
#include "output/HdrLightLevels.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>

#include <string>

#include "common/ComRelease.h"
#include "output/HdrPngWriter.h"
#include "WicReference.h"
#endif

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

float HalfToFloat(std::uint16_t half) {
    const std::uint32_t sign = (half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) {
        const float tiny = std::ldexp(static_cast<float>(mantissa), -24);
        return sign != 0 ? -tiny : tiny;
    }
    const std::uint32_t bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The inverse of the ST 2084 curve, nits to a 16-bit code.
std::uint16_t NitsToPqCode(double nits) {
    const double m1 = 2610.0 / 16384.0;
    const double m2 = 2523.0 / 4096.0 * 128.0;
    const double c1 = 3424.0 / 4096.0;
    const double c2 = 2413.0 / 4096.0 * 32.0;
    const double c3 = 2392.0 / 4096.0 * 32.0;
    const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), m1);
    const double n = std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
    return static_cast<std::uint16_t>(std::lround(n * 65535.0));
}

// BenchFrames' scRGB scene (1.0 = 80 nits) as 16-bit PQ RGBA, rows pitch bytes apart, as from a
// mapped texture whose rows carry padding.
std::vector<std::uint16_t> MakePqFrame(std::uint32_t w, std::uint32_t h, std::uint32_t pitch) {
    const std::vector<std::uint16_t> halves = MakeHalfFrame(w, h);
    std::vector<std::uint16_t> codes(std::size_t(pitch / 2) * h, 0);
    // A table over every half value keeps the set-up short even at 4K.
    std::vector<std::uint16_t> table(65536);
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = NitsToPqCode(80.0 * HalfToFloat(static_cast<std::uint16_t>(i)));
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint16_t* in = &halves[(std::size_t(y) * w + x) * 4];
            std::uint16_t* out = &codes[std::size_t(y) * (pitch / 2) + std::size_t(x) * 4];
            out[0] = table[in[0]];
            out[1] = table[in[1]];
            out[2] = table[in[2]];
            out[3] = 65535;
        }
    }
    return codes;
}

struct Size {
    std::uint32_t w;
    std::uint32_t h;
    int encodeReps;
};

#ifdef _WIN32
// A fresh folder for the written files, below the temporary folder.
std::wstring MakeBenchFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    const std::wstring folder =
        std::wstring(base) + L"zuno-hdr-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::uint64_t FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) == 0) {
        return 0;
    }
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// WIC's PNG encoder alone, writing frame to path as 64bppRGBA: the tool's writer before ours.
bool PlainEncode(const std::vector<std::uint16_t>& frame, std::uint32_t pitch, const Size& s,
                 const std::wstring& path) {
    return WicEncodePng(frame.data(), pitch, s.w, s.h, GUID_WICPixelFormat64bppRGBA, path);
}

// reps WriteHdrPng calls of frame, each followed by the plain encoder; every file is removed
// before the next.
bool MeasureEncode(const std::vector<std::uint16_t>& frame, std::uint32_t pitch, const Size& s,
                   const HdrLightLevels& levels, const std::wstring& folder, int reps,
                   Spread* spread, Spread* plainSpread, std::uint64_t* bytes) {
    HdrImageInfo info;
    info.displayKnown = true;
    const float primaries[4][2] = {
        {0.708f, 0.292f}, {0.170f, 0.797f}, {0.131f, 0.046f}, {0.3127f, 0.3290f}};
    std::memcpy(info.redPrimary, primaries[0], sizeof info.redPrimary);
    std::memcpy(info.greenPrimary, primaries[1], sizeof info.greenPrimary);
    std::memcpy(info.bluePrimary, primaries[2], sizeof info.bluePrimary);
    std::memcpy(info.whitePoint, primaries[3], sizeof info.whitePoint);
    info.maxLuminance = 1000.0f;
    info.minLuminance = 0.005f;
    info.maxCllNits = levels.maxCllNits;
    info.maxFallNits = levels.maxFallNits;
    const std::wstring path = folder + L"\\bench_HDR_pq.png";
    const std::wstring plainPath = folder + L"\\bench_plain.png";
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (int i = 0; i < reps; ++i) {
        std::wstring written;
        const double t0 = NowMs();
        const bool ok = WriteHdrPng(frame.data(), pitch, s.w, s.h, path, info, &written);
        const double t1 = NowMs();
        const bool plainOk = PlainEncode(frame, pitch, s, plainPath);
        const double t2 = NowMs();
        if (!ok || !plainOk) {
            return false;
        }
        times.push_back(t1 - t0);
        plainTimes.push_back(t2 - t1);
        *bytes = FileBytes(written);
        DeleteFileW(written.c_str());
        DeleteFileW(plainPath.c_str());
    }
    *spread = SpreadOf(times);
    *plainSpread = SpreadOf(plainTimes);
    return true;
}
#endif

void Usage() {
    std::printf("zuno_hdr_bench [--reps N] [--encode-reps N]\n"
                "  --reps N         light-level passes per size (default 51)\n"
                "  --encode-reps N  WriteHdrPng calls per size, Windows build only (default 5, "
                "5, 3)\n");
}

} // namespace

int main(int argc, char** argv) {
    int reps = 51;
    int encodeReps = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--encode-reps") == 0 && i + 1 < argc) {
            encodeReps = std::max(1, std::atoi(argv[++i]));
        } else {
            Usage();
            return 2;
        }
    }

#ifdef _WIN32
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring folder = MakeBenchFolder();
    std::printf("ZUNO HDR original under Wine: light levels (ComputeHdrLightLevels) and the HDR "
                "PNG writer (WriteHdrPng: 16-bit RGB through libdeflate, cICP/mDCV/cLLI, temporary "
                "file, move into place).\n");
#else
    (void)encodeReps;
    std::printf("ZUNO HDR original, native build: light levels (ComputeHdrLightLevels).\n");
#endif
    std::printf("Frame: BenchFrames' scene as 16-bit PQ RGBA, rows padded by 256 bytes. Times in "
                "ms: median (min-max).\n\n");
    std::printf("%-10s %6s  %-22s %10s %10s", "size", "reps", "light levels", "MaxCLL", "MaxFALL");
#ifdef _WIN32
    std::printf("  %5s  %-22s %-22s %8s", "reps", "WriteHdrPng", "WIC encoder alone", "file MB");
#endif
    std::printf("\n");
    std::fflush(stdout);

    const Size sizes[] = {{1920, 1080, 5}, {2560, 1440, 5}, {3840, 2160, 3}};
    for (const Size& s : sizes) {
        const std::uint32_t pitch = s.w * 8 + 256;
        const std::vector<std::uint16_t> frame = MakePqFrame(s.w, s.h, pitch);

        // The first pass builds the curve's table; a shot pays that once per run, not per shot.
        HdrLightLevels levels = ComputeHdrLightLevels(frame.data(), pitch, s.w, s.h);
        std::vector<double> times;
        for (int i = 0; i < reps; ++i) {
            const double t0 = NowMs();
            levels = ComputeHdrLightLevels(frame.data(), pitch, s.w, s.h);
            times.push_back(NowMs() - t0);
        }
        const Spread light = SpreadOf(times);
        char size[32];
        std::snprintf(size, sizeof size, "%ux%u", s.w, s.h);
        std::printf("%-10s %6d  %-22s %10.1f %10.2f", size, reps, Cell(light).c_str(),
                    levels.maxCllNits, levels.maxFallNits);
#ifdef _WIN32
        const int n = encodeReps > 0 ? encodeReps : s.encodeReps;
        Spread encode;
        Spread plain;
        std::uint64_t bytes = 0;
        if (MeasureEncode(frame, pitch, s, levels, folder, n, &encode, &plain, &bytes)) {
            std::printf("  %5d  %-22s %-22s %8.2f", n, Cell(encode).c_str(), Cell(plain).c_str(),
                        static_cast<double>(bytes) / 1e6);
        } else {
            std::printf("  %5d  FAILED (an encode returned false)", n);
        }
#endif
        std::printf("\n");
        std::fflush(stdout);
    }

#ifdef _WIN32
    RemoveDirectoryW(folder.c_str());
    CoUninitialize();
#endif
    return 0;
}
