// The JPEG shot against our PNG on 4K frames: file size and CPU of one shot (the gain map's
// computation included), with the targets (a quarter of the PNG's size, no more CPU than the PNG
// writer) as PASS/FAIL; then the gain map's choices (map pixels per side, its JPEG quality) by
// the error of the HDR image rebuilt from the decoded file and the bytes the map adds.
// Native, one thread, in memory. The photographic frame tiles a blender-data panorama at its own
// resolution, so its detail is a photograph's and not an upscale's. With --pictures FOLDER it
// writes the README's two pictures instead.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <time.h>

#include "BenchFrames.h"
#include "BenchSpread.h"
#include "output/UltraHdrDecode.h"
#include "output/GainMap.h"
#include "output/JpegEncode.h"
#include "output/PngEncode.h"
#include "output/UltraHdr.h"
#include "support/HalfFloat.h"
#include "support/PqEncodeReference.h"
#include "support/ToneMapReference.h"
#include "tonemap/Panorama.h"

// What a JPEG write holds, counted at glibc's allocator (libjpeg-turbo and the containers all
// allocate through it): the bytes in use and their peak. Not under the sanitizers, whose own
// allocator stands in glibc's place.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUNO_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZUNO_BENCH_SANITIZED 1
#endif
namespace {
std::atomic<std::int64_t> gHeapLive{0};
std::atomic<std::int64_t> gHeapPeak{0};
} // namespace

#if defined(ZUNO_BENCH_SANITIZED)
constexpr bool kHeapCounted = false;
#else
constexpr bool kHeapCounted = true;

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {
void* Counted(void* block) {
    if (block != nullptr) {
        const std::int64_t live = gHeapLive += static_cast<std::int64_t>(malloc_usable_size(block));
        std::int64_t peak = gHeapPeak.load();
        while (live > peak && !gHeapPeak.compare_exchange_weak(peak, live)) {
        }
    }
    return block;
}

void Uncount(void* block) {
    if (block != nullptr) {
        gHeapLive -= static_cast<std::int64_t>(malloc_usable_size(block));
    }
}
} // namespace

extern "C" void* malloc(std::size_t size) noexcept {
    return Counted(__libc_malloc(size));
}
extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    return Counted(__libc_calloc(count, size));
}
extern "C" void* realloc(void* block, std::size_t size) noexcept {
    Uncount(block);
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) {
        Counted(block); // a failed realloc leaves the block as it was
        return nullptr;
    }
    return Counted(moved);
}
extern "C" void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return Counted(__libc_memalign(alignment, size));
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return Counted(__libc_memalign(alignment, size));
}
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    void* block = Counted(__libc_memalign(alignment, size));
    if (block == nullptr) {
        return 12; // ENOMEM
    }
    *out = block;
    return 0;
}
extern "C" void free(void* block) noexcept {
    Uncount(block);
    __libc_free(block);
}
#endif

namespace {

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;
constexpr float kWhite = 200.0f;
constexpr float kPeak = 1000.0f;

double ThreadCpuMs() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Frame {
    std::string name;
    std::vector<std::uint8_t> base; // BGRA, as the PNG shot holds it
    std::vector<std::uint16_t> pq;  // R, G, B, A PQ codes; empty for an SDR frame
    std::vector<double> reference;  // log2(Y + offset) of the frame as the monitor showed it
};

// The tone-mapped 8-bit image, the PQ original and the luminance reference of an scRGB frame.
Frame HdrFrame(const std::string& name, const std::vector<std::uint16_t>& halves) {
    Frame f;
    f.name = name;
    std::vector<float> samples(halves.size());
    for (std::size_t i = 0; i < halves.size(); ++i) {
        samples[i] = HalfToFloat(halves[i]);
    }
    // The base carries the light codes in its alpha, as the tone-mapper draws it for a JPEG.
    RefConstants k = {kWhite, kPeak, 1.0f, 3.0f};
    k.lightOffset = static_cast<float>(kGainMapOffset);
    f.base = RefToneMapImage(samples, kWidth, kHeight, k, 1);
    f.pq.resize(halves.size());
    f.reference.resize(halves.size() / 4);
    for (std::size_t p = 0; p < halves.size() / 4; ++p) {
        double code[3] = {};
        RefPqEncodeScRgb(&samples[p * 4], code);
        double rgb[3];
        for (int c = 0; c < 3; ++c) {
            f.pq[p * 4 + c] = RefToUnorm16(code[c]);
            rgb[c] = std::clamp(samples[p * 4 + c] * 80.0 / kWhite, 0.0, double(kPeak / kWhite));
        }
        f.pq[p * 4 + 3] = 65535;
        f.reference[p] = std::log2(Luma709(rgb[0], rgb[1], rgb[2]) + kStopOffset);
    }
    return f;
}

// A panorama (1024 x 512) tiled at its own resolution over the 4K frame.
std::vector<std::uint16_t> TiledPanorama(const std::string& path) {
    const HarnessFrame pano = LoadPanorama(path, 1);
    std::vector<std::uint16_t> halves(std::size_t(kWidth) * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t from =
                (std::size_t(y % pano.height) * pano.width + x % pano.width) * 8;
            std::memcpy(&halves[(std::size_t(y) * kWidth + x) * 4], &pano.texels[from], 8);
        }
    }
    return halves;
}

// Bright interface on dark ground: a dim scene with panels of one-pixel text strokes at four
// times SDR white, the case where a coarse map makes halos.
std::vector<std::uint16_t> BrightUiFrame() {
    std::vector<std::uint16_t> halves(std::size_t(kWidth) * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            float v = 0.05f + 0.05f * (x / float(kWidth));
            const bool panel = (x / 480) % 2 == 0 && (y / 270) % 2 == 1;
            if (panel) {
                const std::uint32_t cx = x % 12;
                const std::uint32_t cy = y % 18;
                const bool stroke =
                    (cx == 2 || cy == 3 || (cx == cy && cy < 12)) && cx < 9 && cy < 14;
                v = stroke ? 10.0f : 0.03f;
            }
            const std::uint16_t bits[4] = {FloatToHalf(v), FloatToHalf(v), FloatToHalf(v),
                                           FloatToHalf(1.0f)};
            std::memcpy(&halves[(std::size_t(y) * kWidth + x) * 4], bits, sizeof bits);
        }
    }
    return halves;
}

struct Encoded {
    std::vector<std::uint8_t> file;
    double cpuMs = 0.0;
};

// The map comes from the light codes in the base's alpha, as a JPEG shot's without --hdr, or with
// fromPq from the PQ original, as with --hdr (the choices below compare maps made from it).
Encoded Jpeg(const Frame& f, std::uint32_t scale, int mapQuality,
             GainMapBlock block = kGainMapBlock, bool optimize = true, bool fromPq = false) {
    Encoded e;
    const double start = ThreadCpuMs();
    GainMap map;
    bool withMap = false;
    if (!f.pq.empty()) {
        GainMapSource source{f.base.data(), fromPq ? f.pq.data() : nullptr, kWidth, kHeight, kWhite,
                             kPeak};
        source.lightInAlpha = !fromPq;
        withMap = ComputeGainMap(source, scale, &map, block);
    }
    JpegImage image{f.base.data(), kWidth * 4, kWidth, kHeight, JpegPixels::Bgra8};
    UltraHdrSettings settings;
    settings.mapQuality = mapQuality;
    settings.optimize = optimize;
    EncodeShotJpeg(image, withMap ? &map : nullptr, settings, e.file);
    e.cpuMs = ThreadCpuMs() - start;
    return e;
}

// The PNG shot the same frame gives without --jpeg: opaque, no light codes in its alpha.
Encoded Png(const Frame& f) {
    Encoded e;
    std::vector<std::uint8_t> opaque = f.base;
    for (std::size_t i = 3; i < opaque.size(); i += 4) {
        opaque[i] = 255;
    }
    PngImage image{opaque.data(), kWidth * 4, kWidth, kHeight, PngPixels::Bgra8};
    const double start = ThreadCpuMs();
    e.file = EncodePng(image, {});
    e.cpuMs = ThreadCpuMs() - start;
    return e;
}

template <typename Make> Spread Repeat(int reps, Make make, std::size_t* bytes) {
    std::vector<double> cpu;
    for (int i = 0; i < reps; ++i) {
        const Encoded e = make();
        cpu.push_back(e.cpuMs);
        *bytes = e.file.size();
    }
    return SpreadOf(cpu);
}

// The running maximum and minimum over 2 * reach + 1 neighbours along rows, then columns.
std::vector<double> LocalRange(const std::vector<double>& v, int reach) {
    const int w = int(kWidth);
    const int h = int(kHeight);
    std::vector<double> hiRow(v.size());
    std::vector<double> loRow(v.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double hi = -1e9;
            double lo = 1e9;
            for (int d = std::max(0, x - reach); d <= std::min(w - 1, x + reach); ++d) {
                hi = std::max(hi, v[std::size_t(y) * w + d]);
                lo = std::min(lo, v[std::size_t(y) * w + d]);
            }
            hiRow[std::size_t(y) * w + x] = hi;
            loRow[std::size_t(y) * w + x] = lo;
        }
    }
    std::vector<double> range(v.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double hi = -1e9;
            double lo = 1e9;
            for (int d = std::max(0, y - reach); d <= std::min(h - 1, y + reach); ++d) {
                hi = std::max(hi, hiRow[std::size_t(d) * w + x]);
                lo = std::min(lo, loRow[std::size_t(d) * w + x]);
            }
            range[std::size_t(y) * w + x] = hi - lo;
        }
    }
    return range;
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) {
        return 0.0;
    }
    const std::size_t at = std::min(v.size() - 1, std::size_t(p * v.size()));
    std::nth_element(v.begin(), v.begin() + at, v.end());
    return v[at];
}

void ChoiceRow(const Frame& f, std::size_t baseBytes, std::uint32_t scale, int quality,
               GainMapBlock block) {
    const Encoded e = Jpeg(f, scale, quality, block, true, true);
    const std::vector<double> rebuilt = RebuildLog2Luminance(e.file);
    if (rebuilt.size() != f.reference.size()) {
        std::printf("%-22s  (no map)\n", f.name.c_str());
        return;
    }
    const std::vector<double> range = LocalRange(f.reference, int(scale) + 1);
    std::vector<double> all;
    std::vector<double> flat;
    for (std::size_t i = 0; i < rebuilt.size(); ++i) {
        const double error = std::abs(rebuilt[i] - f.reference[i]);
        all.push_back(error);
        if (range[i] <= 0.5) {
            flat.push_back(error);
        }
    }
    const double share = 100.0 * flat.size() / all.size();
    const double flatMedian = Percentile(flat, 0.5);
    const double flatP99 = Percentile(flat, 0.99);
    const double allP99 = Percentile(all, 0.99);
    const double allP999 = Percentile(all, 0.999);
    std::printf("%-22s 1/%u q%-3d %-5s %9.1f KB %9.3f %9.3f %7.1f%% %9.3f %9.3f\n", f.name.c_str(),
                scale, quality, block == GainMapBlock::MeanLight ? "mean" : "least",
                (e.file.size() - baseBytes) / 1024.0, flatMedian, flatP99, share, allP99, allP999);
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    return bool(file);
}

// The README's pair: a panorama at its own size as the JPEG shot (its base image is what every
// viewer shows) and its gain map as a grey PNG, white where the HDR display adds the most.
int WritePictures(const std::string& folder, const std::string& world) {
    const HarnessFrame pano = LoadPanorama(world + "sunset.exr", 1);
    std::vector<float> samples(std::size_t(pano.width) * pano.height * 4);
    std::vector<std::uint16_t> pq(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint16_t bits = 0;
        std::memcpy(&bits, &pano.texels[i * 2], 2);
        samples[i] = HalfToFloat(bits);
    }
    for (std::size_t p = 0; p < samples.size() / 4; ++p) {
        double code[3] = {};
        RefPqEncodeScRgb(&samples[p * 4], code);
        for (int c = 0; c < 3; ++c) {
            pq[p * 4 + c] = RefToUnorm16(code[c]);
        }
        pq[p * 4 + 3] = 65535;
    }
    const RefConstants k = {kWhite, kPeak, 1.0f, 3.0f};
    const std::vector<std::uint8_t> base = RefToneMapImage(samples, pano.width, pano.height, k, 1);
    GainMapSource source{base.data(), pq.data(), pano.width, pano.height, kWhite, kPeak};
    GainMap map;
    if (!ComputeGainMap(source, kGainMapScale, &map)) {
        return 1;
    }
    JpegImage image{base.data(), pano.width * 4, pano.width, pano.height, JpegPixels::Bgra8};
    std::vector<std::uint8_t> file;
    if (EncodeShotJpeg(image, &map, {}, file) != JpegEncodeResult::Ok) {
        return 1;
    }
    std::vector<std::uint8_t> grey(map.pixels.size() * 4, 255);
    for (std::size_t i = 0; i < map.pixels.size(); ++i) {
        grey[i * 4] = grey[i * 4 + 1] = grey[i * 4 + 2] = map.pixels[i];
    }
    PngImage mapImage{grey.data(), map.width * 4, map.width, map.height, PngPixels::Bgra8};
    if (!WriteBytes(folder + "/sunset-ultrahdr.jpg", file) ||
        !WriteBytes(folder + "/sunset-gainmap.png", EncodePng(mapImage, {}))) {
        return 1;
    }
    std::printf("%s/sunset-ultrahdr.jpg (%zu bytes), %s/sunset-gainmap.png (%ux%u, gain %.2f to "
                "%.2f stops, capacity %.2f stops)\n",
                folder.c_str(), file.size(), folder.c_str(), map.width, map.height,
                map.values.gainMapMin, map.values.gainMapMax, map.values.hdrCapacityMax);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int reps = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--reps" && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        }
    }
    const std::string world = "/usr/share/blender/datafiles/studiolights/world/";
    if (argc == 3 && std::string(argv[1]) == "--pictures") {
        return WritePictures(argv[2], world);
    }
    std::vector<Frame> frames;
    {
        Frame desktop;
        desktop.name = "desktop BGRA8 (SDR)";
        desktop.base = MakeBgraFrame(kWidth, kHeight);
        frames.push_back(std::move(desktop));
    }
    frames.push_back(HdrFrame("tone-mapped HDR scene", MakeHalfFrame(kWidth, kHeight)));
    for (const char* pano : {"forest", "city", "sunset"}) {
        frames.push_back(
            HdrFrame(std::string(pano) + " (photo)", TiledPanorama(world + pano + ".exr")));
    }
    frames.push_back(HdrFrame("bright UI on dark", BrightUiFrame()));

    std::printf("JPEG shot (quality %d, 4:4:4, gain map 1/%u at quality %d on HDR frames) against "
                "our PNG, 3840x2160, one thread, in memory; CPU ms median (range) of %d\n",
                kJpegDefaultQuality, kGainMapScale, kGainMapQuality, reps);
    std::printf("%-22s %12s %-22s %12s %-22s %8s %8s  %s\n", "frame", "PNG MB", "PNG CPU",
                "JPEG MB", "JPEG CPU", "size", "CPU", "targets");
    bool all = true;
    for (const Frame& f : frames) {
        std::size_t pngBytes = 0;
        std::size_t jpegBytes = 0;
        const Spread png = Repeat(
            reps, [&] { return Png(f); }, &pngBytes);
        const Spread jpeg = Repeat(
            reps, [&] { return Jpeg(f, kGainMapScale, kGainMapQuality); }, &jpegBytes);
        std::size_t plainBytes = 0;
        const Spread plain = Repeat(
            1, [&] { return Jpeg(f, kGainMapScale, kGainMapQuality, kGainMapBlock, false); },
            &plainBytes);
        const double size = double(jpegBytes) / double(pngBytes);
        const double cpu = jpeg.median / png.median;
        const bool pass = size <= 0.25 && cpu <= 1.0;
        all = all && pass;
        std::printf("%-22s %12.2f %-22s %12.2f %-22s %7.3fx %7.2fx  %s   (standard tables: %.2f "
                    "MB, %.0f ms)\n",
                    f.name.c_str(), pngBytes / 1e6, Cell(png).c_str(), jpegBytes / 1e6,
                    Cell(jpeg).c_str(), size, cpu, pass ? "PASS" : "FAIL", plainBytes / 1e6,
                    plain.median);
    }
    std::printf("targets (size <= 0.25x PNG, CPU <= 1x PNG writer): %s\n", all ? "PASS" : "FAIL");

    // The queue counts JpegWriteBytes beside a JPEG shot's pixels: the write must hold no more.
    if (kHeapCounted) {
        const double counted = double(JpegWriteBytes(kWidth, kHeight)) / 1e6;
        std::printf("\nWhat a JPEG write holds beside its pixels (the map made, the file encoded): "
                    "peak heap above the figure before, against the %.1f MB the queue counts\n",
                    counted);
        bool within = true;
        for (const Frame& f : frames) {
            const std::int64_t before = gHeapLive.load();
            gHeapPeak = before;
            { const Encoded e = Jpeg(f, kGainMapScale, kGainMapQuality); }
            const double held = double(gHeapPeak.load() - before) / 1e6;
            within = within && held <= counted;
            std::printf("%-22s %7.1f MB  (%.2fx counted)  %s\n", f.name.c_str(), held,
                        held / counted, held <= counted ? "PASS" : "FAIL");
        }
        std::printf("held <= counted: %s\n", within ? "PASS" : "FAIL");
    }

    std::printf("\nGain map choices: bytes the map adds; HDR rebuilt from the decoded file against "
                "the frame, in stops of luminance + 1/64 SDR white: median and p99 away from edges "
                "narrower than the map pixel (share of pixels counted), p99 and p99.9 of all\n");
    std::printf("%-22s %-14s %12s %9s %9s %8s %9s %9s\n", "frame", "choice", "map adds", "median",
                "p99", "counted", "all p99", "all p99.9");
    const struct {
        std::uint32_t scale;
        int quality;
        GainMapBlock block;
    } choices[] = {{1, 85, GainMapBlock::MeanLight}, {2, 85, GainMapBlock::MeanLight},
                   {4, 85, GainMapBlock::MeanLight}, {2, 70, GainMapBlock::MeanLight},
                   {2, 95, GainMapBlock::MeanLight}, {2, 85, GainMapBlock::LeastGain},
                   {4, 85, GainMapBlock::LeastGain}};
    for (const Frame& f : frames) {
        if (f.pq.empty()) {
            continue;
        }
        const std::size_t baseBytes = Jpeg(Frame{f.name, f.base, {}, {}}, 1, 85).file.size();
        for (const auto& c : choices) {
            ChoiceRow(f, baseBytes, c.scale, c.quality, c.block);
        }
    }
    return 0;
}
