// The shot files' PNG encoder against WIC's, on the same 4K frames in the same run: CPU time and
// file size of a desktop-like 8-bit frame, a tone-mapped HDR frame (its dither makes rows hard to
// compress) and the 16-bit PQ original; then 20 shots written by 4 writers at once. The targets
// print PASS or FAIL. Before that, the filters and levels on the same frames, which is how the
// writer's Average filter and level 4 were chosen (in memory, no file).
//
// Limits: under Wine, WIC's PNG encoder is libpng at its defaults (zlib level 6, every filter
// tried on every row); Microsoft's encoder on Windows is not measured here.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchFrames.h"
#include "BenchSpread.h"
#include "output/PngEncode.h"
#include "support/HalfFloat.h"
#include "support/PqEncodeReference.h"
#include "support/ToneMapReference.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>

#include "WicReference.h"
#include "output/HdrPngWriter.h"
#include "output/PngWriter.h"
#else
#include <time.h>
#endif

namespace {

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

// CPU time of the calling thread, in ms.
double ThreadCpuMs() {
#ifdef _WIN32
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user) == 0) {
        return 0.0;
    }
    const auto ms = [](const FILETIME& t) {
        return static_cast<double>((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
#else
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
#endif
}

struct Frame {
    const char* name;
    PngPixels format;
    std::vector<std::uint8_t> bytes;
    std::uint32_t pitch;
};

// The desktop scene as the tone-mapper draws it on an HDR desktop (200-nit white, 1000-nit
// peak), dither included, computed by the CPU model of the shader.
std::vector<std::uint8_t> ToneMappedFrame(const std::vector<std::uint16_t>& halves) {
    std::vector<float> samples(halves.size());
    for (std::size_t i = 0; i < halves.size(); ++i) {
        samples[i] = HalfToFloat(halves[i]);
    }
    const RefConstants k = {200.0f, 1000.0f, 1.0f, 3.0f};
    return RefToneMapImage(samples, kWidth, kHeight, k, 1);
}

// The same scene as the HDR original holds it: PQ codes, R, G, B, A in 16 bits.
std::vector<std::uint8_t> PqFrame(const std::vector<std::uint16_t>& halves) {
    std::vector<std::uint8_t> bytes(halves.size() * 2);
    for (std::size_t p = 0; p < halves.size() / 4; ++p) {
        const float rgb[3] = {HalfToFloat(halves[p * 4]), HalfToFloat(halves[p * 4 + 1]),
                              HalfToFloat(halves[p * 4 + 2])};
        double pq[3] = {};
        RefPqEncodeScRgb(rgb, pq);
        const std::uint16_t values[4] = {RefToUnorm16(pq[0]), RefToUnorm16(pq[1]),
                                         RefToUnorm16(pq[2]), 65535};
        std::memcpy(&bytes[p * 8], values, sizeof values);
    }
    return bytes;
}

std::vector<Frame> MakeFrames() {
    const std::vector<std::uint16_t> halves = MakeHalfFrame(kWidth, kHeight);
    std::vector<Frame> frames;
    frames.push_back(
        {"desktop BGRA8", PngPixels::Bgra8, MakeBgraFrame(kWidth, kHeight), kWidth * 4});
    frames.push_back({"tone-mapped HDR", PngPixels::Bgra8, ToneMappedFrame(halves), kWidth * 4});
    frames.push_back({"16-bit PQ original", PngPixels::Rgba16, PqFrame(halves), kWidth * 8});
    return frames;
}

PngImage ImageOf(const Frame& f) {
    return {f.bytes.data(), f.pitch, kWidth, kHeight, f.format};
}

// The filters at the writer's level, and the levels with the writer's filter, in memory.
void FilterAndLevelTable(const std::vector<Frame>& frames) {
    struct Choice {
        PngFilter filter;
        int level;
        const char* name;
    };
    const Choice choices[] = {
        {PngFilter::None, 1, "None"},       {PngFilter::Sub, 1, "Sub"},
        {PngFilter::Up, 1, "Up"},           {PngFilter::Average, 1, "Average"},
        {PngFilter::Paeth, 1, "Paeth"},     {PngFilter::Up, 2, "Up"},
        {PngFilter::Average, 2, "Average"}, {PngFilter::Up, 4, "Up"},
        {PngFilter::Average, 4, "Average"}, {PngFilter::Average, 6, "Average"},
        {PngFilter::Average, 9, "Average"},
    };
    std::printf("Filters and levels, one thread, in memory: CPU ms / MB\n");
    std::printf("%-8s %5s", "filter", "level");
    for (const Frame& f : frames) {
        std::printf("  %22s", f.name);
    }
    std::printf("\n");
    for (const Choice& c : choices) {
        std::printf("%-8s %5d", c.name, c.level);
        const char* mark = "";
        for (const Frame& f : frames) {
            const PngChoice writers =
                f.format == PngPixels::Bgra8 ? kPng8BitChoice : kPng16BitChoice;
            if (writers.filter == c.filter && writers.level == c.level) {
                mark = f.format == PngPixels::Bgra8 ? "  <- the 8-bit writer's"
                                                    : "  <- the original's";
            }
            PngEncodeSettings settings;
            settings.filter = c.filter;
            settings.level = c.level;
            const double t0 = ThreadCpuMs();
            const std::vector<std::uint8_t> png = EncodePng(ImageOf(f), {}, settings);
            const double cpu = ThreadCpuMs() - t0;
            std::printf("  %11.0f / %6.2f MB", cpu, static_cast<double>(png.size()) / 1e6);
        }
        std::printf("%s\n", mark);
        std::fflush(stdout);
    }
}

#ifdef _WIN32

const char* Verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

std::uint64_t FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) == 0) {
        return 0;
    }
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring BenchFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    const std::wstring folder =
        std::wstring(base) + L"zuno-encoder-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Our writer, as a shot uses it: temporary file, move into place.
bool WriteOurs(const Frame& f, const std::wstring& path) {
    if (f.format == PngPixels::Bgra8) {
        return WritePng(f.bytes.data(), f.pitch, kWidth, kHeight, path);
    }
    HdrImageInfo info;
    info.maxCllNits = 1000.0;
    info.maxFallNits = 200.0;
    return WriteHdrPng(reinterpret_cast<const std::uint16_t*>(f.bytes.data()), f.pitch, kWidth,
                       kHeight, path, info);
}

bool WriteWic(const Frame& f, const std::wstring& path) {
    return WicEncodePng(f.bytes.data(), f.pitch, kWidth, kHeight,
                        f.format == PngPixels::Bgra8 ? GUID_WICPixelFormat32bppBGRA
                                                     : GUID_WICPixelFormat64bppRGBA,
                        path);
}

struct Measured {
    bool ok = true;
    Spread cpu;
    Spread wall;
    std::uint64_t bytes = 0;
};

template <typename Write>
Measured Measure(const Frame& f, const std::wstring& path, int reps, Write write) {
    Measured m;
    std::vector<double> cpu;
    std::vector<double> wall;
    for (int i = 0; i < reps && m.ok; ++i) {
        LARGE_INTEGER f0;
        LARGE_INTEGER t0;
        LARGE_INTEGER t1;
        QueryPerformanceFrequency(&f0);
        const double c0 = ThreadCpuMs();
        QueryPerformanceCounter(&t0);
        m.ok = write(f, path);
        QueryPerformanceCounter(&t1);
        cpu.push_back(ThreadCpuMs() - c0);
        wall.push_back(static_cast<double>(t1.QuadPart - t0.QuadPart) * 1e3 /
                       static_cast<double>(f0.QuadPart));
        m.bytes = FileBytes(path);
        DeleteFileW(path.c_str());
    }
    m.cpu = SpreadOf(cpu);
    m.wall = SpreadOf(wall);
    return m;
}

// 20 shots of frame, 4 writer threads taking the next one as they finish: ms until the last file.
template <typename Write>
double Burst(const Frame& f, const std::wstring& folder, Write write, bool* ok) {
    std::atomic<int> next{0};
    std::atomic<bool> allOk{true};
    LARGE_INTEGER f0;
    LARGE_INTEGER t0;
    LARGE_INTEGER t1;
    QueryPerformanceFrequency(&f0);
    QueryPerformanceCounter(&t0);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            for (int i = next++; i < 20; i = next++) {
                if (!write(f, folder + L"\\burst_" + std::to_wstring(i) + L".png")) {
                    allOk = false;
                }
            }
            CoUninitialize();
        });
    }
    for (std::thread& t : writers) {
        t.join();
    }
    QueryPerformanceCounter(&t1);
    for (int i = 0; i < 20; ++i) {
        DeleteFileW((folder + L"\\burst_" + std::to_wstring(i) + L".png").c_str());
    }
    *ok = allOk;
    return static_cast<double>(t1.QuadPart - t0.QuadPart) * 1e3 / static_cast<double>(f0.QuadPart);
}

void AgainstWic(const std::vector<Frame>& frames, int reps) {
    const std::wstring folder = BenchFolder();
    std::printf("\nThe writer against WIC's encoder, 3840x2160, one thread, files on disk; CPU and "
                "wall ms: median (min-max) over %d\n",
                reps);
    std::printf("%-20s %-24s %-24s %9s  %-24s %-24s %9s  %7s %7s\n", "frame", "ours CPU",
                "ours wall", "ours MB", "WIC CPU", "WIC wall", "WIC MB", "CPU x", "size");
    std::vector<Measured> ours;
    std::vector<Measured> wic;
    for (const Frame& f : frames) {
        ours.push_back(Measure(f, folder + L"\\ours.png", reps, WriteOurs));
        wic.push_back(Measure(f, folder + L"\\wic.png", reps, WriteWic));
        const Measured& o = ours.back();
        const Measured& r = wic.back();
        std::printf("%-20s %-24s %-24s %9.2f  %-24s %-24s %9.2f  %6.1fx %+6.1f%%%s\n", f.name,
                    Cell(o.cpu).c_str(), Cell(o.wall).c_str(), static_cast<double>(o.bytes) / 1e6,
                    Cell(r.cpu).c_str(), Cell(r.wall).c_str(), static_cast<double>(r.bytes) / 1e6,
                    r.cpu.median / o.cpu.median,
                    (static_cast<double>(o.bytes) / static_cast<double>(r.bytes) - 1.0) * 100.0,
                    o.ok && r.ok ? "" : "  (a write FAILED)");
        std::fflush(stdout);
    }

    bool oursOk = true;
    bool wicOk = true;
    const double oursBurst = Burst(frames[0], folder, WriteOurs, &oursOk);
    const double wicBurst = Burst(frames[0], folder, WriteWic, &wicOk);
    std::printf("\n20 shots of the desktop frame on 4 writers until the last file: ours %.0f ms, "
                "WIC %.0f ms%s\n",
                oursBurst, wicBurst, oursOk && wicOk ? "" : "  (a write FAILED)");
    RemoveDirectoryW(folder.c_str());

    std::printf("\nTargets\n");
    bool all = oursOk && wicOk;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double cpuRatio = wic[i].cpu.median / ours[i].cpu.median;
        const double size = static_cast<double>(ours[i].bytes) / static_cast<double>(wic[i].bytes);
        const bool eightBit = frames[i].format == PngPixels::Bgra8;
        const bool pass = ours[i].ok && wic[i].ok &&
                          (eightBit ? cpuRatio >= 6.0 && size <= 1.05 : cpuRatio >= 10.0);
        all = all && pass;
        if (eightBit) {
            std::printf("%-20s %5.1fx less CPU than WIC (>= 6x), file %+.1f %% (<= +5 %%): %s\n",
                        frames[i].name, cpuRatio, (size - 1.0) * 100.0, Verdict(pass));
        } else {
            std::printf("%-20s %5.1fx less CPU than WIC (>= 10x), file %+.1f %%: %s\n",
                        frames[i].name, cpuRatio, (size - 1.0) * 100.0, Verdict(pass));
        }
    }
    const double burstRatio = wicBurst / oursBurst;
    all = all && burstRatio >= 4.0;
    std::printf("%-20s %5.1fx faster than WIC (>= 4x): %s\n", "20-shot burst", burstRatio,
                Verdict(burstRatio >= 4.0 && oursOk && wicOk));
    std::printf("all targets: %s\n", Verdict(all));
}

#endif

} // namespace

int main(int argc, char** argv) {
    int reps = 3;
    bool table = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--no-table") == 0) {
            table = false;
        } else {
            std::printf("zuno_encoder_bench [--reps N] [--no-table]\n"
                        "  --reps N     writes of each frame by each encoder (default 3)\n"
                        "  --no-table   leave out the filters-and-levels table\n");
            return 2;
        }
    }
    std::printf("ZUNO PNG encoder (own PNG framing over libdeflate; 8-bit files level %d, 16-bit "
                "level %d, one filter on every row)\n"
                "Frames 3840x2160: BenchFrames' desktop scene as BGRA8; the same scene in HDR "
                "tone-mapped by the shader's CPU model (200/1000 nits, dithered); and as the "
                "16-bit PQ original.\n\n",
                kPng8BitChoice.level, kPng16BitChoice.level);
    const std::vector<Frame> frames = MakeFrames();
    if (table) {
        FilterAndLevelTable(frames);
    }
#ifdef _WIN32
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    AgainstWic(frames, reps);
    CoUninitialize();
#else
    (void)reps;
#endif
    return 0;
}
