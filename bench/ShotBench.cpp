// What a shot costs under Wine, stage by stage, through the real capture, render pass, PNG writer
// and shot command, with a fake duplication handing out a real texture; and the targets: the CPU
// work of a 4K shot outside the GPU and the encoder in ms, the statistics pass, memory over many
// shots and with 20 FP16 presses with --hdr, capture latency with the writers busy against idle,
// and CPU time while waiting for F9; and what following the display costs: a portrait (turned)
// 4K desktop next to the landscape one, and the SDR white level read at every HDR shot.
//
// The render stage runs the embedded tone-mapper, compiled by Wine's own D3DCompile. Limits:
// Wine's device draws through OpenGL on llvmpipe, which says nothing about a GPU on Windows. The
// PNG encoder is the tool's own, the same code as on Windows.
#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchFrames.h"
#include "BenchSpread.h"
#include "app/HotkeyLoop.h"
#include "capture/CaptureContext.h"
#include "capture/DisplayRefresh.h"
#include "capture/FrameAcquisition.h"
#include "common/ComRelease.h"
#include "display/ColorSpace.h"
#include "output/HdrLightLevels.h"
#include "output/PngWriter.h"
#include "output/RunSettings.h"
#include "output/ShotCapture.h"
#include "output/ShotName.h"
#include "output/ShotQueue.h"
#include "output/ShotRenderer.h"
#include "output/ShotStats.h"
#include "output/TakeShot.h"
#include "support/FakeDuplication.h"
#include "support/TestDevice.h"
#include "support/WineDetect.h"
#include "tonemap/ToneMapPipeline.h"
#include "tonemap/ToneMapRender.h"

namespace {

// The tone-mapper's objects on the bench's device: with the HDR original's encoder and targets,
// as --hdr makes them, and without; each measurement takes the one its frames ask for.
ShotRenderer* gSdrRenderer = nullptr;
ShotRenderer* gHdrRenderer = nullptr;
ShotRenderer* gRenderer = nullptr;
const RunSettings kSettings;
// A 4K shot's CPU work outside the GPU and the encoder: the copy out of the mapped texture into
// the buffers the last written shot handed back, the statistics, naming and the API calls around
// them; with the HDR original, its 66 MB read-back on top.
constexpr double kShotCpuLimitMs = 20.0;
constexpr double kShotCpuLimitHdrMs = 60.0;

void UseHdrObjects(bool on) {
    gRenderer = on ? gHdrRenderer : gSdrRenderer;
}

bool UsesHdrObjects() {
    return gRenderer == gHdrRenderer;
}

bool Shoot(CaptureContext& ctx, bool printStats) {
    ShotFlags flags;
    flags.stats = printStats;
    return TakeShot(ctx, *gRenderer, kSettings, flags);
}

bool Capture(CaptureContext& ctx, const ShotFlags& flags, ShotJob* job) {
    return CaptureShot(ctx, *gRenderer, kSettings, flags, job);
}

// The targets of ctx's frame group (made now when they are not yet), or null.
const ShotTargets* Targets(const CaptureContext& ctx) {
    bool rebuilt = false;
    return gRenderer->TargetsFor(ctx, &rebuilt);
}

ToneMapConstants DetectedConstants(const CaptureContext& ctx) {
    return MakeConstants(ctx.display.whiteNits, ctx.display.peakNits, 1.0f,
                         ShaderModeFor(ctx.frameFormat, ctx.display.colorMode), ctx.rotation);
}

// The 8-bit shot's draw and copy to its staging texture, as a shot makes them.
bool RenderShot(const CaptureContext& ctx) {
    const ShotTargets* targets = Targets(ctx);
    return targets != nullptr &&
           DrawToneMapped(ctx.gpu->context, *gRenderer->PipelinesOf(*ctx.gpu), ctx.frameSrv,
                          DetectedConstants(ctx), SdrTarget(*targets));
}

// The HDR original's draw and copy.
bool RenderOriginal(const CaptureContext& ctx) {
    const ShotTargets* targets = Targets(ctx);
    return targets != nullptr &&
           DrawPqEncoded(ctx.gpu->context, *gRenderer->PipelinesOf(*ctx.gpu), ctx.frameSrv,
                         DetectedConstants(ctx), HdrTarget(*targets));
}

ID3D11Texture2D* Staging(const CaptureContext& ctx) {
    const ShotTargets* targets = Targets(ctx);
    return targets != nullptr ? targets->stagingTexture : nullptr;
}

ID3D11Texture2D* HdrStaging(const CaptureContext& ctx) {
    const ShotTargets* targets = Targets(ctx);
    return targets != nullptr ? targets->hdrStagingTexture : nullptr;
}

double NowMs() {
    static const double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1000.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * period;
}

// Waits until the GPU has finished everything submitted so far.
void WaitForGpu(CaptureContext& ctx, ID3D11Query* query) {
    ctx.gpu->context->End(query);
    BOOL done = FALSE;
    while (ctx.gpu->context->GetData(query, &done, sizeof done, 0) == S_FALSE) {
        YieldProcessor();
    }
}

// LogLine's lines (the echo, the rebuild line) would break up the table: they go to NUL while a
// shot runs.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = _dup(1);
        int nul = -1;
        if (_sopen_s(&nul, "NUL", _O_WRONLY, _SH_DENYNO, _S_IREAD | _S_IWRITE) == 0) {
            _dup2(nul, 1);
            _close(nul);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            _dup2(saved_, 1);
            _close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

std::wstring MakeTempProfile() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    const std::wstring profile =
        std::wstring(base) + L"zuno-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(profile.c_str(), nullptr);
    return profile;
}

// Deletes every file of folder (the shots taken so far).
void EmptyFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
        }
    } while (FindNextFileW(find, &entry) != 0);
    FindClose(find);
}

// A real desktop-like texture of this size and format, from BenchFrames.
ID3D11Texture2D* MakeDesktopImage(CaptureContext& ctx, std::uint32_t w, std::uint32_t h,
                                  bool fp16) {
    if (fp16) {
        const std::vector<std::uint16_t> pixels = MakeHalfFrame(w, h);
        return CreateTestTexture(ctx.gpu->device, w, h, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                 pixels.data(), w * 8);
    }
    const std::vector<std::uint8_t> pixels = MakeBgraFrame(w, h);
    return CreateTestTexture(ctx.gpu->device, w, h, DXGI_FORMAT_B8G8R8A8_UNORM, pixels.data(),
                             w * 4);
}

// A looping fake duplication over image, installed in ctx: every acquisition gets a new frame.
FakeDuplication* InstallDuplication(CaptureContext& ctx, ID3D11Texture2D* image) {
    auto* dup = new FakeDuplication;
    dup->poisonOnRelease = false; // its restoring copies would count as capture work
    dup->loop = true;
    dup->PushFrame(image);
    SafeRelease(ctx.duplication);
    ctx.duplication = dup;
    return dup;
}

struct StageTimes {
    std::vector<double> acquire, name, render, map, png, stats, total, share;
    std::vector<double> hdrPass, hdrMap, hdrLevels; // the HDR original outside its encoder
};

struct Row {
    std::uint32_t w;
    std::uint32_t h;
    bool fp16;
    int reps;
    DXGI_MODE_ROTATION rotation;
    Spread acquire, name, render, map, png, stats, total, share;
    Spread hdrPass, hdrMap, hdrLevels; // FP16 frames only
    bool ok = true;
};

// One configuration: reps stage-by-stage passes, and reps whole TakeShot calls.
// A portrait desktop comes as the landscape w x h frame with the desktop turned inside it.
Row MeasureShots(CaptureContext& ctx, ID3D11Query* query, const std::wstring& zuno, std::uint32_t w,
                 std::uint32_t h, bool fp16, int reps,
                 DXGI_MODE_ROTATION rotation = DXGI_MODE_ROTATION_IDENTITY) {
    Row row{w, h, fp16, reps, rotation, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    ctx.rotation = rotation;
    // Half-float frames are HDR: their shots are measured with the HDR original's objects.
    UseHdrObjects(fp16);
    ComTemp<ID3D11Texture2D> image(MakeDesktopImage(ctx, w, h, fp16));
    if (!image) {
        row.ok = false;
        return row;
    }
    FakeDuplication* dup = InstallDuplication(ctx, image.get());
    {
        // The first acquisition of a new size builds the frame group; not part of a shot's cost.
        QuietStdout quiet;
        row.ok = AcquireFrame(ctx) && Shoot(ctx, false);
    }
    EmptyFolder(zuno);

    StageTimes t;
    for (int i = 0; i < reps && row.ok; ++i) {
        QuietStdout quiet;
        const double t0 = NowMs();
        row.ok = AcquireFrame(ctx); // a new frame: the copy into frameTexture
        WaitForGpu(ctx, query);
        const double t1 = NowMs();
        // What the shot does between acquiring and rendering: the time, the name, the folder.
        SYSTEMTIME now = {};
        GetLocalTime(&now);
        const std::wstring path =
            GetShotFolder() + L"\\" + BuildShotFileName(now, ctx.display.colorMode, false);
        const double tn = NowMs();
        RenderShot(ctx);
        WaitForGpu(ctx, query); // the draw and the copy to staging are done
        const double t2 = NowMs();
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        row.ok =
            row.ok && SUCCEEDED(ctx.gpu->context->Map(Staging(ctx), 0, D3D11_MAP_READ, 0, &mapped));
        const double t3 = NowMs();
        if (!row.ok) {
            break;
        }
        const auto* pixels = static_cast<const std::uint8_t*>(mapped.pData);
        row.ok = WritePng(pixels, mapped.RowPitch, ctx.imageWidth, ctx.imageHeight, path);
        const double t4 = NowMs();
        const ShotStats stats =
            ComputeShotStats(pixels, mapped.RowPitch, ctx.imageWidth, ctx.imageHeight);
        const double t5 = NowMs();
        ctx.gpu->context->Unmap(Staging(ctx), 0);
        row.ok = row.ok && stats.samples > 0;
        EmptyFolder(zuno);

        if (UsesHdrObjects()) {
            // The HDR original's own stages: its pass, its read-back and its light levels.
            const double h0 = NowMs();
            row.ok = RenderOriginal(ctx) && row.ok;
            WaitForGpu(ctx, query);
            const double h1 = NowMs();
            D3D11_MAPPED_SUBRESOURCE hdr = {};
            row.ok = row.ok &&
                     SUCCEEDED(ctx.gpu->context->Map(HdrStaging(ctx), 0, D3D11_MAP_READ, 0, &hdr));
            const double h2 = NowMs();
            if (!row.ok) {
                break;
            }
            const HdrLightLevels levels =
                ComputeHdrLightLevels(static_cast<const std::uint16_t*>(hdr.pData), hdr.RowPitch,
                                      ctx.imageWidth, ctx.imageHeight);
            const double h3 = NowMs();
            ctx.gpu->context->Unmap(HdrStaging(ctx), 0);
            row.ok = levels.maxCllNits > 0.0;
            t.hdrPass.push_back(h1 - h0);
            t.hdrMap.push_back(h2 - h1);
            t.hdrLevels.push_back(h3 - h2);
        }

        const double s0 = NowMs();
        row.ok = Shoot(ctx, false) && row.ok;
        const double s1 = NowMs();
        EmptyFolder(zuno);

        t.acquire.push_back(t1 - t0);
        t.name.push_back(tn - t1);
        t.render.push_back(t2 - tn);
        t.map.push_back(t3 - t2);
        t.png.push_back(t4 - t3);
        t.stats.push_back(t5 - t4);
        t.total.push_back(s1 - s0);
        // Everything of this shot but the encoder, statistics included, as a share of it all.
        const double own = (t1 - t0) + (t5 - t4) + (t3 - t1);
        t.share.push_back(100.0 * own / (own + (t4 - t3)));
        dup->ClearRecords();
    }
    row.acquire = SpreadOf(t.acquire);
    row.name = SpreadOf(t.name);
    row.share = SpreadOf(t.share);
    row.render = SpreadOf(t.render);
    row.map = SpreadOf(t.map);
    row.png = SpreadOf(t.png);
    row.stats = SpreadOf(t.stats);
    row.total = SpreadOf(t.total);
    row.hdrPass = SpreadOf(t.hdrPass);
    row.hdrMap = SpreadOf(t.hdrMap);
    row.hdrLevels = SpreadOf(t.hdrLevels);
    SafeRelease(ctx.duplication);
    CollectDeadFakes();
    ctx.rotation = DXGI_MODE_ROTATION_IDENTITY;
    return row;
}

const char* Verdict(bool pass) {
    return pass ? "PASS" : "MISS";
}

const char* FormatLabel(const Row& r) {
    if (r.rotation == DXGI_MODE_ROTATION_ROTATE90) {
        return r.fp16 ? "FP16 r90" : "BGRA8 r90";
    }
    return r.fp16 ? "FP16" : "BGRA8";
}

// The rotated shot's stages outside the encoder against the same frame unrotated.
void RotationTarget(const std::vector<Row>& rows) {
    for (const Row& turned : rows) {
        if (turned.rotation != DXGI_MODE_ROTATION_ROTATE90 || !turned.ok) {
            continue;
        }
        for (const Row& plain : rows) {
            if (plain.rotation == DXGI_MODE_ROTATION_ROTATE90 || !plain.ok || plain.w != turned.w ||
                plain.h != turned.h || plain.fp16 != turned.fp16) {
                continue;
            }
            const auto own = [](const Row& r) {
                return r.acquire.median + r.name.median + r.render.median + r.map.median +
                       r.stats.median;
            };
            const double extra = 100.0 * (own(turned) - own(plain)) / own(plain);
            std::printf("%ux%u %-5s portrait (ROTATE90) vs landscape outside PNG encoding "
                        "within 5 %%: %.1f ms vs %.1f ms, %+.1f %%  %s\n",
                        turned.w, turned.h, turned.fp16 ? "FP16" : "BGRA8", own(turned), own(plain),
                        extra, Verdict(extra <= 5.0));
        }
    }
}

// What the HDR original (--hdr) adds to an FP16 shot outside its own encoder, whose cost
// zuno_hdr_bench gives.
void HdrOriginalTarget(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        if (!r.fp16 || !r.ok || r.rotation == DXGI_MODE_ROTATION_ROTATE90 ||
            r.hdrPass.median == 0) {
            continue;
        }
        const double own = r.hdrPass.median + r.hdrMap.median + r.hdrLevels.median;
        const double share = 100.0 * own / r.total.median;
        std::printf(
            "%ux%u HDR original outside its encoder <= 5 %% of the shot: pass+copy %.2f ms, "
            "map %.2f ms, MaxCLL/MaxFALL %.2f ms = %.1f ms of %.0f ms, %.2f %%  %s\n",
            r.w, r.h, r.hdrPass.median, r.hdrMap.median, r.hdrLevels.median, own, r.total.median,
            share, Verdict(share <= 5.0));
    }
}

// The SDR white level read at every HDR shot: the display configuration asked anew.
void WhiteReadTarget(CaptureContext& ctx) {
    const ColorMode mode = ctx.display.colorMode;
    ctx.display.colorMode = ColorMode::ScRgb;
    lstrcpyW(ctx.deviceName, L"\\\\.\\DISPLAY1");
    std::vector<double> times;
    {
        QuietStdout quiet; // a changed white would print the colour-space line
        for (int i = 0; i < 1001; ++i) {
            const double t0 = NowMs();
            RefreshSdrWhite(ctx);
            times.push_back(NowMs() - t0);
        }
    }
    ctx.display.colorMode = mode;
    const Spread s = SpreadOf(times);
    std::printf("SDR white read per HDR shot <= 1 ms: median %.3f ms (%.3f-%.3f) over 1001 "
                "reads  %s\n",
                s.median, s.min, s.max, Verdict(s.median <= 1.0));
}

void PrintRow(const Row& r) {
    char size[32];
    std::snprintf(size, sizeof size, "%ux%u", r.w, r.h);
    if (!r.ok) {
        std::printf("%-10s %-9s  FAILED (a stage returned false)\n", size, FormatLabel(r));
        return;
    }
    std::printf("%-10s %-9s %4d  %-19s %-19s %-19s %-19s %-22s %-19s %-22s %5.1f %%\n", size,
                FormatLabel(r), r.reps, Cell(r.acquire).c_str(), Cell(r.name).c_str(),
                Cell(r.render).c_str(), Cell(r.map).c_str(), Cell(r.png).c_str(),
                Cell(r.stats).c_str(), Cell(r.total).c_str(), r.share.median);
}

// Statistics over a 4K image: many repetitions, median.
void StatsTarget(CaptureContext& ctx, ID3D11Query* query, const std::wstring& zuno) {
    constexpr std::uint32_t w = 3840;
    constexpr std::uint32_t h = 2160;
    constexpr int reps = 301;
    const std::vector<std::uint8_t> cpu = MakeBgraFrame(w, h);
    std::vector<double> onCpu;
    std::vector<double> onMapped;
    double sink = 0.0;
    for (int i = 0; i < reps; ++i) {
        const double t0 = NowMs();
        sink += ComputeShotStats(cpu.data(), w * 4, w, h).mean;
        onCpu.push_back(NowMs() - t0);
    }
    // The same over a mapped staging texture, which is what a shot walks.
    ComTemp<ID3D11Texture2D> image(MakeDesktopImage(ctx, w, h, false));
    InstallDuplication(ctx, image.get());
    bool mappedOk = false;
    {
        QuietStdout quiet;
        mappedOk = AcquireFrame(ctx) && RenderShot(ctx);
    }
    WaitForGpu(ctx, query);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (mappedOk && SUCCEEDED(ctx.gpu->context->Map(Staging(ctx), 0, D3D11_MAP_READ, 0, &mapped))) {
        for (int i = 0; i < reps; ++i) {
            const double t0 = NowMs();
            sink += ComputeShotStats(static_cast<const std::uint8_t*>(mapped.pData),
                                     mapped.RowPitch, w, h)
                        .mean;
            onMapped.push_back(NowMs() - t0);
        }
        ctx.gpu->context->Unmap(Staging(ctx), 0);
    }
    SafeRelease(ctx.duplication);
    CollectDeadFakes();
    EmptyFolder(zuno);
    const Spread a = SpreadOf(onCpu);
    const Spread b = SpreadOf(onMapped);
    std::printf("statistics pass at 3840x2160 <= 1 ms: CPU buffer median %.3f ms (%.3f-%.3f), "
                "mapped staging median %.3f ms (%.3f-%.3f), %d runs each  %s%s\n",
                a.median, a.min, a.max, b.median, b.min, b.max, reps,
                Verdict(a.median <= 1.0 && mappedOk && b.median <= 1.0),
                sink > 0.0 ? "" : " (no samples?)");
}

struct Memory {
    std::size_t privateBytes = 0;
    std::size_t workingSet = 0;
};

Memory ProcessMemory() {
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof pmc;
    K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                            sizeof pmc);
    Memory m;
    // Wine reports PrivateUsage as 0; PagefileUsage is the commit charge, which Windows reports
    // as the same figure.
    m.privateBytes = pmc.PrivateUsage != 0 ? pmc.PrivateUsage : pmc.PagefileUsage;
    m.workingSet = pmc.WorkingSetSize;
    return m;
}

// The device work of one shot with none of the tool's code: the frame copy, the constants, the
// draw, the copy to staging and its two maps; with original, the HDR original's draw, copy and
// map too. Whatever memory or time this takes is Wine's own.
void BareDeviceShot(CaptureContext& ctx, ID3D11Texture2D* image, bool original = false) {
    ID3D11DeviceContext* dc = ctx.gpu->context;
    ID3D11Buffer* constants = gRenderer->PipelinesOf(*ctx.gpu)->constantBuffer;
    const ShotTargets& targets = *Targets(ctx);
    dc->CopyResource(ctx.frameTexture, image);
    dc->Flush();
    D3D11_MAPPED_SUBRESOURCE m = {};
    if (SUCCEEDED(dc->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        dc->Unmap(constants, 0);
    }
    ID3D11RenderTargetView* rtv = targets.targetRtv;
    dc->OMSetRenderTargets(1, &rtv, nullptr);
    dc->PSSetShaderResources(0, 1, &ctx.frameSrv);
    dc->Draw(3, 0);
    ID3D11ShaderResourceView* none = nullptr;
    dc->PSSetShaderResources(0, 1, &none);
    dc->CopyResource(targets.stagingTexture, targets.targetTexture);
    for (int i = 0; i < 2; ++i) {
        if (SUCCEEDED(dc->Map(targets.stagingTexture, 0, D3D11_MAP_READ, 0, &m))) {
            dc->Unmap(targets.stagingTexture, 0);
        }
    }
    if (!original || targets.hdrTargetRtv == nullptr) {
        return;
    }
    if (SUCCEEDED(dc->Map(constants, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        dc->Unmap(constants, 0);
    }
    rtv = targets.hdrTargetRtv;
    dc->OMSetRenderTargets(1, &rtv, nullptr);
    dc->PSSetShaderResources(0, 1, &ctx.frameSrv);
    dc->Draw(3, 0);
    dc->PSSetShaderResources(0, 1, &none);
    dc->CopyResource(targets.hdrStagingTexture, targets.hdrTargetTexture);
    if (SUCCEEDED(dc->Map(targets.hdrStagingTexture, 0, D3D11_MAP_READ, 0, &m))) {
        dc->Unmap(targets.hdrStagingTexture, 0);
    }
}

// Process memory after 10 shots and after 200, with statistics (both maps of a shot); then the
// same count of bare device work, to tell Wine's growth from the tool's.
void MemoryTarget(CaptureContext& ctx, const std::wstring& zuno) {
    constexpr std::uint32_t w = 640;
    constexpr std::uint32_t h = 360;
    constexpr int shots = 200;
    ComTemp<ID3D11Texture2D> image(MakeDesktopImage(ctx, w, h, false));
    FakeDuplication* dup = InstallDuplication(ctx, image.get());
    Memory after10;
    Memory after200;
    bool ok = true;
    for (int i = 1; i <= shots && ok; ++i) {
        {
            QuietStdout quiet;
            ok = Shoot(ctx, true);
        }
        EmptyFolder(zuno);
        dup->ClearRecords();
        if (i == 10 || i == shots) {
            CollectDeadFakes(); // the fakes' own bookkeeping, not the tool's memory
            (i == 10 ? after10 : after200) = ProcessMemory();
        }
    }
    Memory bare10;
    Memory bare200;
    for (int i = 1; i <= shots && ok; ++i) {
        BareDeviceShot(ctx, image.get());
        if (i == 10 || i == shots) {
            (i == 10 ? bare10 : bare200) = ProcessMemory();
        }
    }
    SafeRelease(ctx.duplication);
    CollectDeadFakes();
    const auto diff = [](std::size_t after, std::size_t before) {
        return static_cast<long long>(after) - static_cast<long long>(before);
    };
    const long long frameBytes = static_cast<long long>(w) * h * 4;
    const long long growth = diff(after200.privateBytes, after10.privateBytes);
    const long long bareGrowth = diff(bare200.privateBytes, bare10.privateBytes);
    // A shot that kept anything in proportion to the image would add at least one frame per
    // shot, 190 frames in all; beyond what the bare device work gains, less than one is flat.
    std::printf("CPU memory flat (640x360, shots 10 -> 200): private bytes %zu -> %zu (%+lld), "
                "working set %zu -> %zu (%+lld); the same device work without ZUNO code: "
                "%+lld private bytes; one frame is %lld bytes  %s\n",
                after10.privateBytes, after200.privateBytes, growth, after10.workingSet,
                after200.workingSet, diff(after200.workingSet, after10.workingSet), bareGrowth,
                frameBytes,
                ok ? Verdict(growth - bareGrowth < frameBytes) : "MISS (a shot failed)");
}

DWORD WINAPI PostQuitLater(void* parameter) {
    Sleep(10000);
    PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter)), WM_QUIT, 0,
                       0);
    return 0;
}

double ThreadCpuMs(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(thread, &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& f) {
        return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& f) {
        return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

// RunHotkeyLoop waiting for F9 for 10 s, ended by WM_QUIT from a helper thread. The loop leaves
// the COM apartment at its end, so this runs last.
void IdleTarget(CaptureContext& ctx) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists before the post
    HANDLE helper = CreateThread(
        nullptr, 0, PostQuitLater,
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(GetCurrentThreadId())), 0, nullptr);
    if (helper == nullptr) {
        std::printf("idle CPU: MISS (no helper thread)\n");
        return;
    }
    const double wall0 = NowMs();
    const double cpu0 = ThreadCpuMs(GetCurrentThread());
    const double process0 = ProcessCpuMs();
    int code = 0;
    {
        QuietStdout quiet;
        code = RunHotkeyLoop(ctx, *gRenderer, kSettings, Options{}.key);
    }
    const double cpu = ThreadCpuMs(GetCurrentThread()) - cpu0;
    const double process = ProcessCpuMs() - process0;
    const double wall = NowMs() - wall0;
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    if (code != 0) {
        std::printf("idle CPU: SKIPPED (RunHotkeyLoop gave %d: F9 is registered elsewhere)\n",
                    code);
        return;
    }
    // Thread times tick in 10 ms steps under Wine (15.6 ms on Windows): below one step is 0.
    std::printf("idle CPU while waiting for F9: main thread %.1f ms over %.1f s (whole process "
                "%.1f ms, Wine's own threads included); resolution 10 ms  %s\n",
                cpu, wall / 1000.0, process, Verdict(cpu < 10.0));
}

// The CPU work of a 4K shot outside the GPU and the encoder: the capturing thread's CPU time over
// CaptureShot (acquire, the draw's submission, maps, the copies into the job, naming, the
// memory), which leaves out llvmpipe's threads, less the same thread's time over the bare device
// work of a shot, its original's included (Wine's own copies in its maps), and the statistics
// pass the writer makes; means over many shots, since thread times tick in 10 ms steps under
// Wine.
void ShotCpuTarget(CaptureContext& ctx, const std::wstring& zuno) {
    constexpr std::uint32_t w = 3840;
    constexpr std::uint32_t h = 2160;
    constexpr int shots = 30;
    for (const bool fp16 : {false, true}) {
        UseHdrObjects(fp16);
        ComTemp<ID3D11Texture2D> image(MakeDesktopImage(ctx, w, h, fp16));
        FakeDuplication* dup = InstallDuplication(ctx, image.get());
        ShotFlags flags;
        flags.stats = true;
        flags.hdr = fp16;
        bool ok = true;
        double capture = 0.0;
        double stats = 0.0;
        double bare = 0.0;
        {
            // Shots as the hotkey loop takes them: room in the queue, the buffers a written shot
            // handed back, the capture, the writer; one at a time, each written before the next.
            QuietStdout quiet;
            ShotQueue queue(1, kDefaultShotMemoryLimit);
            const auto shoot = [&](double* cpu, double* statsCpu) {
                ShotJob job;
                if (!queue.WaitForRoom(ExpectedShotBytes(ctx, flags))) {
                    return false;
                }
                const double c0 = ThreadCpuMs(GetCurrentThread());
                queue.LendSpareBuffers(&job);
                bool taken = Capture(ctx, flags, &job);
                const double c1 = ThreadCpuMs(GetCurrentThread());
                taken = taken && ComputeShotStats(job.pixels.data(), w * 4, w, h).samples > 0;
                const double c2 = ThreadCpuMs(GetCurrentThread());
                if (cpu != nullptr) {
                    *cpu += c1 - c0;
                    *statsCpu += c2 - c1;
                }
                if (!taken) {
                    queue.CancelCapture();
                    return false;
                }
                queue.Submit(std::move(job));
                dup->ClearRecords();
                return queue.WaitUntilWritten(120000);
            };
            ok = shoot(nullptr, nullptr); // builds the frame group; its buffers are new
            EmptyFolder(zuno);
            // Taken in turns, so that the machine's load weighs on both alike.
            for (int i = 0; i < shots && ok; ++i) {
                // The same device work with none of the tool's code: what Wine's device costs
                // this thread, which a GPU driver on Windows would not charge the same way.
                const double b0 = ThreadCpuMs(GetCurrentThread());
                BareDeviceShot(ctx, image.get(), flags.hdr);
                bare += ThreadCpuMs(GetCurrentThread()) - b0;
                ok = shoot(&capture, &stats);
                EmptyFolder(zuno);
            }
            queue.Finish();
        }
        EmptyFolder(zuno);
        SafeRelease(ctx.duplication);
        CollectDeadFakes();
        const double limit = fp16 ? kShotCpuLimitHdrMs : kShotCpuLimitMs;
        const double own = (capture - bare + stats) / shots;
        std::printf("4K %-15s shot's CPU outside the GPU and the encoder <= %.0f ms: capture %.1f "
                    "ms - the bare device work %.1f ms + statistics %.1f ms = %.1f ms (means of "
                    "%d)  %s\n",
                    fp16 ? "FP16 with --hdr" : "BGRA8", limit, capture / shots, bare / shots,
                    stats / shots, own, shots, ok ? Verdict(own <= limit) : "MISS (failed)");
        std::fflush(stdout);
    }
    UseHdrObjects(false);
}

// Shooting in the background at 4K. Capture latency: CaptureShot (acquire, draw, read back,
// name; the frame released) with 0, 5 and 20 shots handed to the default writers just before,
// so they are encoding meanwhile. Throughput: 20 presses in one burst through WaitForRoom,
// CaptureShot and Submit until the last file is written, on 1 writer and on the default.
// Memory: the same burst of FP16 shots with their HDR originals (99 MB a shot, 2 GB in all)
// against the 1 GiB bound: the process's peak above its idle figure, and the figure after.
void BackgroundTargets(CaptureContext& ctx, const std::wstring& zuno) {
    constexpr std::uint32_t w = 3840;
    constexpr std::uint32_t h = 2160;
    const unsigned writers = DefaultShotWriters();
    std::printf("\nShooting in the background, 3840x2160 (%u cores, %u writers by default)\n",
                std::thread::hardware_concurrency(), writers);
    ShotCpuTarget(ctx, zuno);
    for (const bool fp16 : {true, false}) {
        UseHdrObjects(fp16);
        ComTemp<ID3D11Texture2D> image(MakeDesktopImage(ctx, w, h, fp16));
        FakeDuplication* dup = InstallDuplication(ctx, image.get());
        ShotFlags flags;
        ShotJob warm;
        bool ok = false;
        {
            QuietStdout quiet;
            ok = Capture(ctx, flags, &warm); // builds the frame group
        }
        // Idle, 5 and 20 encoding taken in turns, so that a change in the machine's load weighs
        // on all three alike instead of on whichever came last.
        constexpr int kQueued[] = {0, 5, 20};
        std::vector<double> queuedLatency[3];
        for (int r = 0; r < 9 && ok; ++r) {
            for (int k = 0; k < 3 && ok; ++k) {
                QuietStdout quiet;
                ShotQueue queue(writers, kDefaultShotMemoryLimit);
                for (int i = 0; i < kQueued[k]; ++i) {
                    queue.Submit(warm);
                }
                if (kQueued[k] > 0) {
                    Sleep(50); // the writers are into their encodes
                }
                ShotJob job;
                const double t0 = NowMs();
                ok = Capture(ctx, flags, &job);
                queuedLatency[k].push_back(NowMs() - t0);
                queue.Finish();
                EmptyFolder(zuno);
                dup->ClearRecords();
            }
        }
        const Spread none = SpreadOf(queuedLatency[0]);
        for (int k = 0; k < 3; ++k) {
            const Spread s = SpreadOf(queuedLatency[k]);
            std::printf("capture latency %-5s with %2d shots encoding: %s ms",
                        fp16 ? "FP16" : "BGRA8", kQueued[k], Cell(s).c_str());
            if (k == 0) {
                std::printf("  (idle: llvmpipe's rendering, no target)\n");
            } else {
                std::printf(" (%.2fx the idle median)  <= 1.5x: %s\n", s.median / none.median,
                            ok ? Verdict(s.median <= 1.5 * none.median) : "MISS (failed)");
            }
            std::fflush(stdout);
        }
        // --jpeg: an HDR frame's press draws the tone-map pass with the gain map's light codes in
        // its alpha and reads back the same 8-bit image; the map itself is made on the writer's
        // thread. With --hdr as well the original's PQ image is drawn and read back too. Each
        // press uses the objects the tool makes for it (PQ targets only with --hdr), made before
        // the timing, and the three are taken in turn so that all meet the same load.
        if (fp16 && ok) {
            ShotFlags jpeg;
            jpeg.jpeg = true;
            ShotFlags jpegHdr = jpeg;
            jpegHdr.hdr = true;
            struct Kind {
                ShotFlags flags;
                bool hdrObjects;
                const char* name;
            };
            const Kind kinds[] = {{flags, false, "the PNG shot"},
                                  {jpeg, false, "--jpeg"},
                                  {jpegHdr, true, "--jpeg --hdr"}};
            std::vector<double> latency[3];
            for (int r = -1; r < 9 && ok; ++r) {
                for (int k = 0; k < 3 && ok; ++k) {
                    UseHdrObjects(kinds[k].hdrObjects);
                    QuietStdout quiet;
                    ShotJob job;
                    const double t0 = NowMs();
                    ok = Capture(ctx, kinds[k].flags, &job);
                    // The first round makes the targets.
                    if (r >= 0) {
                        latency[k].push_back(NowMs() - t0);
                    }
                    dup->ClearRecords();
                }
            }
            UseHdrObjects(fp16);
            const Spread png = SpreadOf(latency[0]);
            for (int k = 0; k < 3 && ok; ++k) {
                const Spread s = SpreadOf(latency[k]);
                std::printf("capture latency FP16  in turn, %-13s %s ms (%.2fx the PNG shot's)\n",
                            (std::string(kinds[k].name) + ":").c_str(), Cell(s).c_str(),
                            s.median / png.median);
            }
        }
        SafeRelease(ctx.duplication);
        CollectDeadFakes();
    }

    // 20 presses in one burst: until the last file is written.
    const auto burst = [&](unsigned count, const ShotFlags& flags, std::uint64_t limit,
                           std::uint64_t* peakHeld) {
        QuietStdout quiet;
        const double t0 = NowMs();
        ShotQueue queue(count, limit);
        for (int i = 0; i < 20; ++i) {
            ShotJob job;
            if (!queue.WaitForRoom(ExpectedShotBytes(ctx, flags))) {
                continue;
            }
            queue.LendSpareBuffers(&job);
            if (Capture(ctx, flags, &job)) {
                queue.Submit(std::move(job));
            } else {
                queue.CancelCapture();
            }
        }
        queue.Finish();
        if (peakHeld != nullptr) {
            *peakHeld = queue.PeakHeldBytes();
        }
        return NowMs() - t0;
    };
    {
        UseHdrObjects(false);
        ComTemp<ID3D11Texture2D> image(MakeDesktopImage(ctx, w, h, false));
        InstallDuplication(ctx, image.get());
        ShotFlags flags;
        const double one = burst(1, flags, kDefaultShotMemoryLimit, nullptr);
        EmptyFolder(zuno);
        const double many = burst(writers, flags, kDefaultShotMemoryLimit, nullptr);
        EmptyFolder(zuno);
        std::printf(
            "20 presses BGRA8 in one burst until the last file: 1 writer %.0f ms, %u writers "
            "%.0f ms, %.2fx faster  >= 2.5x: %s\n",
            one, writers, many, one / many, Verdict(one / many >= 2.5));
        std::fflush(stdout);
        SafeRelease(ctx.duplication);
        CollectDeadFakes();
    }
    {
        UseHdrObjects(true);
        ComTemp<ID3D11Texture2D> image(MakeDesktopImage(ctx, w, h, true));
        InstallDuplication(ctx, image.get());
        ShotFlags flags;
        flags.hdr = true;
        {
            // The frame group and the writers' first encoders, outside the figures.
            QuietStdout quiet;
            ShotJob job;
            Capture(ctx, flags, &job);
        }
        CollectDeadFakes();
        const Memory idle = ProcessMemory();
        std::atomic<bool> sampling{true};
        std::size_t peak = idle.privateBytes;
        std::thread sampler([&] {
            while (sampling.load()) {
                peak = std::max(peak, ProcessMemory().privateBytes);
                Sleep(5);
            }
        });
        std::uint64_t held = 0;
        const double ms = burst(writers, flags, kDefaultShotMemoryLimit, &held);
        sampling = false;
        sampler.join();
        EmptyFolder(zuno);
        CollectDeadFakes();
        const Memory after = ProcessMemory();
        const double mb = 1024.0 * 1024.0;
        const double above =
            (static_cast<double>(peak) - static_cast<double>(idle.privateBytes)) / mb;
        const double limit = static_cast<double>(kDefaultShotMemoryLimit) / mb;
        const double back =
            (static_cast<double>(after.privateBytes) - static_cast<double>(idle.privateBytes)) / mb;
        std::printf(
            "memory, 20 presses FP16 with --hdr originals (%.0f ms): held pixels peak %.0f MB "
            "of %.0f MB; private bytes idle %.0f MB, peak %+.0f MB  <= bound + 5 %%: %s; "
            "after %+.1f MB  back to idle (< 16 MB): %s\n",
            ms, static_cast<double>(held) / mb, limit, static_cast<double>(idle.privateBytes) / mb,
            above, Verdict(above <= 1.05 * limit), back, Verdict(back < 16.0));
        std::fflush(stdout);
        SafeRelease(ctx.duplication);
        CollectDeadFakes();
    }
    UseHdrObjects(false);
}

void Usage() {
    std::printf("zuno_shot_bench [--reps N] [--sizes 1080,1440,2160,4320] [--no-targets] "
                "[--background] [--shot-cpu]\n"
                "  --reps N    repetitions for every size (default 5, 5, 3, 2)\n"
                "  --sizes     the frame heights to run, of 1080, 1440, 2160 and 4320\n"
                "  --no-targets  the stage table only\n"
                "  --background  only the figures of shooting in the background\n"
                "  --shot-cpu  only the CPU work of a 4K shot outside the GPU and the encoder\n");
}

} // namespace

int main(int argc, char** argv) {
    int reps = 0;
    bool targets = true;
    bool backgroundOnly = false;
    bool shotCpuOnly = false;
    std::vector<std::uint32_t> heights = {1080, 1440, 2160, 4320};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            reps = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            heights.clear();
            for (const char* p = argv[++i]; *p != '\0';) {
                heights.push_back(static_cast<std::uint32_t>(std::strtoul(p, nullptr, 10)));
                const char* comma = std::strchr(p, ',');
                p = comma != nullptr ? comma + 1 : p + std::strlen(p);
            }
        } else if (std::strcmp(argv[i], "--no-targets") == 0) {
            targets = false;
        } else if (std::strcmp(argv[i], "--background") == 0) {
            backgroundOnly = true;
        } else if (std::strcmp(argv[i], "--shot-cpu") == 0) {
            shotCpuOnly = true;
        } else {
            Usage();
            return 2;
        }
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring profile = MakeTempProfile();
    SetEnvironmentVariableW(L"USERPROFILE", profile.c_str());
    const std::wstring zuno = profile + L"\\Pictures\\ZUNO";
    CreateDirectoryW((profile + L"\\Pictures").c_str(), nullptr);
    CreateDirectoryW(zuno.c_str(), nullptr);

    GpuDevice gpu;
    CaptureContext ctx;
    ComTemp<ID3D11Query> query;
    D3D11_QUERY_DESC queryDesc = {D3D11_QUERY_EVENT, 0};
    ShotRenderer sdrRenderer(false);
    ShotRenderer hdrRenderer(true);
    gSdrRenderer = &sdrRenderer;
    gHdrRenderer = &hdrRenderer;
    UseHdrObjects(false);
    if (!CreateTestDevice(ctx, gpu) || !sdrRenderer.Open(gpu) || !hdrRenderer.Open(gpu) ||
        FAILED(ctx.gpu->device->CreateQuery(&queryDesc, query.put()))) {
        std::printf(
            "zuno_shot_bench: no Direct3D device, tone-mapper, PQ encoder or event query\n");
        ReleaseContext(ctx);
        ReleaseGpuDevice(gpu);
        return 1;
    }

    const char* wine = WineVersion();
    std::printf("ZUNO shot cost under %s%s (fake duplication, real device, WIC and files).\n",
                wine != nullptr ? "Wine " : "Windows", wine != nullptr ? wine : "");

    if (backgroundOnly || shotCpuOnly) {
        if (backgroundOnly) {
            BackgroundTargets(ctx, zuno);
        } else {

            ShotCpuTarget(ctx, zuno);
        }
        query.reset();
        sdrRenderer.Close(gpu);
        hdrRenderer.Close(gpu);
        ReleaseContext(ctx);
        ReleaseGpuDevice(gpu);
        EmptyFolder(zuno);
        CoUninitialize();
        return 0;
    }

    std::printf(
        "Render stage: the embedded tone-mapper, compiled by the system's D3DCompile.\n"
        "Times in ms: median (min-max) over the repetitions. Stages: acquire+copy = "
        "AcquireFrame with a new frame, until the GPU has copied it; name+folder = local time, "
        "file name and shot folder; render+copy = DrawToneMapped until the GPU is done; "
        "map = Map of the staging texture; png encode = WritePng (temporary file, encoder, "
        "move into place); stats = ComputeShotStats; TakeShot total = a separate whole shot, "
        "start to echo. non-PNG = median share of the stages other than png encode in their "
        "sum.\n\n");
    std::printf("%-10s %-9s %4s  %-19s %-19s %-19s %-19s %-22s %-19s %-22s %s\n", "size", "format",
                "reps", "acquire+copy", "name+folder", "render+copy", "map", "png encode", "stats",
                "TakeShot total", "non-PNG");
    std::fflush(stdout);

    struct Size {
        std::uint32_t w;
        std::uint32_t h;
        int reps;
    };
    const Size sizes[] = {{1920, 1080, 5}, {2560, 1440, 5}, {3840, 2160, 3}, {7680, 4320, 2}};
    std::vector<Row> rows;
    for (const Size& s : sizes) {
        if (std::find(heights.begin(), heights.end(), s.h) == heights.end()) {
            continue;
        }
        for (const bool fp16 : {true, false}) {
            rows.push_back(
                MeasureShots(ctx, query.get(), zuno, s.w, s.h, fp16, reps > 0 ? reps : s.reps));
            PrintRow(rows.back());
            std::fflush(stdout);
            if (s.h == 2160) {
                rows.push_back(MeasureShots(ctx, query.get(), zuno, s.w, s.h, fp16,
                                            reps > 0 ? reps : s.reps, DXGI_MODE_ROTATION_ROTATE90));
                PrintRow(rows.back());
                std::fflush(stdout);
            }
        }
    }

    if (targets) {
        std::printf("\nTargets\n");
        RotationTarget(rows);
        HdrOriginalTarget(rows);
        WhiteReadTarget(ctx);
        StatsTarget(ctx, query.get(), zuno);
        std::fflush(stdout);
        MemoryTarget(ctx, zuno);
        std::fflush(stdout);
        BackgroundTargets(ctx, zuno);
        std::fflush(stdout);
        IdleTarget(ctx); // leaves COM
        std::fflush(stdout);
    } else {
        CoUninitialize();
    }

    query.reset();
    sdrRenderer.Close(gpu);
    hdrRenderer.Close(gpu);
    ReleaseContext(ctx);
    ReleaseGpuDevice(gpu);
    EmptyFolder(zuno);
    RemoveDirectoryW(zuno.c_str());
    RemoveDirectoryW((profile + L"\\Pictures").c_str());
    RemoveDirectoryW(profile.c_str());
    return 0;
}
