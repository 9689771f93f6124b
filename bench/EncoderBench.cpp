// The shot files' PNG encoder against WIC's, on real 4K frames in the same run: a text-heavy
// desktop drawn here with GDI (an editor, a chat window, a game's interface), blender-data's
// panoramas drawn by the shipped tone-mapper (scRGB, 200/1000 nits, dithered), a photo-like frame
// and the 16-bit PQ original of one panorama (zuno_real_frames makes them; --frames names their
// folder), and the old white-noise desktop as one more row for comparison. First every filter
// strategy and level in memory (CPU ms and MB), then the writer as shots use it (files on disk)
// against WIC's encoder, with the memory a write holds, and the targets with PASS or FAIL.
//
// Limits: under Wine, WIC's PNG encoder is libpng at its defaults (zlib level 6, every filter
// tried on every row); Microsoft's encoder on Windows is not measured here.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchFrames.h"
#include "BenchSpread.h"
#include "output/PngEncode.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include "WicReference.h"
#include "output/HdrPngWriter.h"
#include "output/PngWriter.h"
#else
#include <time.h>
#endif

namespace {

// Gathers test frames, then compares PNG encoders on them by the CPU time of the calling thread.
// MakeFrames collects drawn, loaded and generated frames, and main drops those that --only does
// not match. StrategyTable compresses each remaining frame in memory with every listed strategy.
// On Windows, AgainstWic then writes the frames to disk with both encoders through Measure, which
// also watches the process's memory, and judges the targets on the frames marked real. The
// verdicts are only printed and do not change the exit code.
constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

// CPU time of the calling thread, in ms.
double ThreadCpuMs() {
#ifdef _WIN32
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    // A failed query reads as 0 ms, not as an error.
    if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user) == 0) {
        return 0.0;
    }
    // A FILETIME counts 100 ns units in two 32-bit halves, so dividing by 1e4 gives milliseconds:
    // 156250 units are 15.625 ms.
    const auto ms = [](const FILETIME& t) {
        return static_cast<double>((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    // Kernel time is included so that the file writes count as well as the compression.
    return ms(kernel) + ms(user);
#else
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
#endif
}

struct Frame {
    std::string name;
    PngPixels format;
    // Rows are packed without padding, so the size is width * height * 4 for Bgra8 and * 8 for the
    // 16-bit format.
    std::vector<std::uint8_t> bytes;
    std::uint32_t width;
    std::uint32_t height;
    bool real; // counts for the targets; the white-noise frame does not
};

PngImage ImageOf(const Frame& f) {
    // The second value is the row pitch in bytes: 15360 for a 3840-pixel Bgra8 row, 30720 for a
    // 16-bit one.
    return {f.bytes.data(), f.width * (f.format == PngPixels::Bgra8 ? 4u : 8u), f.width, f.height,
            f.format};
}

// A frame zuno_real_frames wrote: "ZF", width, height, bytes per pixel, rows.
bool ReadFrame(const std::string& path, const char* name, bool real, std::vector<Frame>& frames) {
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    std::uint32_t head[3] = {};
    // The frame is built aside and added to the list only after its last byte has been read, so a
    // failed read leaves frames unchanged.
    Frame f{name, PngPixels::Bgra8, {}, 0, 0, real};
    // The checks run left to right, so the header is read only after the two magic letters match.
    // Its three numbers are taken in the machine's own byte order.
    if (!file.read(magic, 2) || magic[0] != 'Z' || magic[1] != 'F' ||
        !file.read(reinterpret_cast<char*>(head), sizeof head) || (head[2] != 4 && head[2] != 8)) {
        return false;
    }
    f.width = head[0];
    f.height = head[1];
    f.format = head[2] == 4 ? PngPixels::Bgra8 : PngPixels::Rgba16;
    // Widening the first factor keeps the product out of 32-bit arithmetic. A 3840x2160 frame at 8
    // bytes per pixel takes 66355200 bytes.
    f.bytes.resize(std::size_t(head[0]) * head[1] * head[2]);
    // A file shorter than its header promises is rejected; bytes after the last row are not looked
    // at.
    if (!file.read(reinterpret_cast<char*>(f.bytes.data()),
                   static_cast<std::streamsize>(f.bytes.size()))) {
        return false;
    }
    frames.push_back(std::move(f));
    return true;
}

#ifdef _WIN32

// Deterministic words for the text frame.
struct Words {
    // The fixed start makes each run draw the same words, and so the same picture to compress.
    std::uint32_t state = 2024u;
    const char* Next() {
        static const char* const list[] = {
            "return",  "const",      "auto",     "std::vector", "if",      "for",     "while",
            "frame",   "texture",    "width",    "height",      "pixels",  "stream",  "buffer",
            "the",     "shot",       "writer",   "queue",       "HRESULT", "nullptr", "size_t",
            "message", "tonight?",   "sure",     "see",         "you",     "at",      "eight",
            "lol",     "screenshot", "uploaded", "patch",       "build",   "green",   "merge"};
        state = state * 1664525u + 1013904223u;
        // The upper 16 bits pick the word, since the low bits of this kind of generator repeat
        // quickly. The divisor follows the list's length, so words can be added freely, though
        // that changes the picture.
        return list[(state >> 16) % (sizeof list / sizeof list[0])];
    }
};

HFONT Font(int height, bool mono, int weight = FW_NORMAL) {
    // A positive height asks GDI for a cell height, not a character height. The quality setting
    // asks for grey anti-aliased edges, which give the encoders more varied pixels than hard-edged
    // text.
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       (mono ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS),
                       mono ? L"Courier New" : L"Tahoma");
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    // FillRect leaves out the right and bottom edges, so neighbouring areas can share a
    // coordinate: the editor ends at 2200 where the chat window starts.
    const RECT rect = {l, t, r, b};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void Text(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
    // Only the colour is set here. The font and the background mode are whatever the caller last
    // set on dc.
    SetTextColor(dc, colour);
    TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// A text-heavy 4K desktop drawn with GDI's anti-aliased text: a code editor on the left, a chat
// window top right, a game's interface bottom right (HUD text and bars over a dark scene).
bool DrawTextFrame(std::vector<Frame>& frames) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(kWidth);
    info.bmiHeader.biHeight = -static_cast<LONG>(kHeight); // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Uncompressed 32-bit rows are exactly width * 4 bytes with no padding, which lets the copy
    // below take the whole bitmap in one piece.
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc == nullptr || dib == nullptr || bits == nullptr) {
        return false;
    }
    // The previous bitmap is kept so that it can be put back before the new one is deleted.
    HGDIOBJ old = SelectObject(dc, dib);
    // Without this, each string would paint a box of background colour behind its letters.
    SetBkMode(dc, TRANSPARENT);
    Words words;
    // Joins n words from the shared generator. Adding, removing or reordering calls therefore
    // changes all text drawn afterwards.
    const auto line = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += words.Next();
            // The fourth word and each fifth one after it is followed by a bracket, so a six-word
            // line has one, after its fourth word.
            s += i % 5 == 3 ? "(" : " ";
        }
        return s;
    };

    // The editor: a sidebar of files, line numbers, coloured code.
    Fill(dc, 0, 0, 2200, 2160, RGB(30, 30, 30));
    // The sidebar and the top bar are painted over the editor's background, so the large fill has
    // to come first.
    Fill(dc, 0, 0, 420, 2160, RGB(37, 37, 38));
    Fill(dc, 0, 0, 2200, 60, RGB(51, 51, 51));
    HFONT mono = Font(30, true);
    HFONT ui = Font(28, false);
    SelectObject(dc, ui);
    for (int i = 0; i < 40; ++i) {
        Text(dc, 30 + (i % 4) * 24, 80 + i * 44, std::string(words.Next()) + ".cpp",
             RGB(204, 204, 204));
    }
    SelectObject(dc, mono);
    const COLORREF code[] = {RGB(86, 156, 214),  RGB(206, 145, 120), RGB(220, 220, 170),
                             RGB(156, 220, 254), RGB(106, 153, 85),  RGB(212, 212, 212)};
    for (int i = 0; i < 56; ++i) {
        const int y = 80 + i * 37;
        Text(dc, 440, y, std::to_string(i + 1), RGB(133, 133, 133));
        // The indent steps through 520, 664, 808, 592 and 736 and then repeats, so line starts
        // vary without using up a random word.
        const int indent = 520 + ((i * 7) % 5) * 72;
        Text(dc, indent, y, line(2 + i % 7), code[i % 6]);
    }
    // The chat window: a title, bubbles left and right.
    Fill(dc, 2200, 0, 3840, 1200, RGB(245, 246, 248));
    Fill(dc, 2200, 0, 3840, 90, RGB(64, 120, 200));
    SelectObject(dc, Font(40, false, FW_BOLD));
    Text(dc, 2240, 24, "Team chat", RGB(255, 255, 255));
    SelectObject(dc, Font(30, false));
    for (int i = 0; i < 14; ++i) {
        // The last of the 14 bubbles spans 1108 to 1170 and so stays inside the chat area, which
        // ends at 1200.
        const int y = 120 + i * 76;
        // Bubbles 1, 4, 7, 10 and 13 go to the right in blue, the others to the left in white.
        const bool mine = i % 3 == 1;
        const int x = mine ? 3000 : 2240;
        HBRUSH brush = CreateSolidBrush(mine ? RGB(210, 230, 255) : RGB(255, 255, 255));
        HGDIOBJ was = SelectObject(dc, brush);
        RoundRect(dc, x, y, x + 800, y + 62, 24, 24);
        // A GDI object must not be deleted while it is selected into a device context, so the old
        // brush goes back first.
        SelectObject(dc, was);
        DeleteObject(brush);
        Text(dc, x + 20, y + 14, line(4 + i % 4), RGB(30, 30, 30));
    }
    // The game's interface over a dark, shaded scene.
    for (int y = 1200; y < 2160; ++y) {
        // Integer division makes bands 24 rows high, with v rising from 20 at the top to 59 in the
        // last row.
        const int v = 20 + (y - 1200) / 24;
        Fill(dc, 2200, y, 3840, y + 1, RGB(v / 2, v, v + 10));
    }
    SelectObject(dc, Font(34, false, FW_BOLD));
    for (int i = 0; i < 6; ++i) {
        const int y = 1260 + i * 90;
        // Each bar is 60 pixels longer than the one above, from 300 to 600, and shifts from red
        // towards green.
        Fill(dc, 2260, y + 44, 2260 + 300 + i * 60, y + 60, RGB(200 - i * 20, 40 + i * 30, 40));
        Text(dc, 2260, y, std::string("Quest: ") + line(3), RGB(255, 215, 120));
    }
    Fill(dc, 3400, 1260, 3780, 1640, RGB(15, 25, 20));
    SelectObject(dc, Font(26, false));
    for (int i = 0; i < 12; ++i) {
        Text(dc, 2260, 1820 + i * 28, line(6), RGB(230, 230, 230));
    }
    // GDI may batch drawing calls. They must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();

    Frame f{"text (GDI editor/chat/game UI)", PngPixels::Bgra8, {}, kWidth, kHeight, true};
    // The pixels are copied out because bits points into memory that goes away with the bitmap.
    f.bytes.assign(static_cast<const std::uint8_t*>(bits),
                   static_cast<const std::uint8_t*>(bits) + std::size_t(kWidth) * kHeight * 4);
    // GDI leaves alpha at 0; a desktop frame is opaque.
    for (std::size_t i = 3; i < f.bytes.size(); i += 4) {
        f.bytes[i] = 255;
    }
    // The order matters: a bitmap still selected into dc cannot be deleted, so the old one is
    // selected first.
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    frames.push_back(std::move(f));
    return true;
}

#endif

std::vector<Frame> MakeFrames(const std::string& folder) {
    std::vector<Frame> frames;
#ifdef _WIN32
    if (!DrawTextFrame(frames)) {
        std::printf("(the text frame could not be drawn)\n");
    }
#endif
    const struct {
        const char* file;
        const char* name;
    } real[] = {{"city.bgra", "tone-mapped city"},     {"forest.bgra", "tone-mapped forest"},
                {"night.bgra", "tone-mapped night"},   {"sunset.bgra", "tone-mapped sunset"},
                {"photo.bgra", "photo-like (forest)"}, {"city.pq16", "16-bit PQ original (city)"}};
    // The order here is the order of the table rows. A frame that cannot be read is reported and
    // left out, and the run goes on with the rest.
    for (const auto& r : real) {
        if (!ReadFrame(folder + "/" + r.file, r.name, true, frames)) {
            std::printf("(no %s in %s: run zuno_real_frames, as scripts/bench does)\n", r.file,
                        folder.c_str());
        }
    }
    // This frame needs no file, so the list has at least one entry before main filters it. Its
    // last value, false, keeps it out of the targets.
    frames.push_back({"white-noise desktop (old)", PngPixels::Bgra8, MakeBgraFrame(kWidth, kHeight),
                      kWidth, kHeight, false});
    return frames;
}

struct Strategy {
    PngFilter filter;
    int level;
    PngDeflate deflate;
    const char* name;
};

// Both the column titles and the cells walk this array, so its order is the column order and a new
// entry needs no other change to the table.
const Strategy kStrategies[] = {
    {PngFilter::None, 1, PngDeflate::Libdeflate, "None"},
    {PngFilter::Sub, 1, PngDeflate::Libdeflate, "Sub"},
    {PngFilter::Up, 1, PngDeflate::Libdeflate, "Up"},
    {PngFilter::Average, 1, PngDeflate::Libdeflate, "Average"},
    {PngFilter::Paeth, 1, PngDeflate::Libdeflate, "Paeth"},
    {PngFilter::PerRow, 1, PngDeflate::Libdeflate, "per row"},
    {PngFilter::PerRow, 3, PngDeflate::Libdeflate, "per row"},
    {PngFilter::PerRow, 4, PngDeflate::Libdeflate, "per row"},
    {PngFilter::PerRow, 6, PngDeflate::Libdeflate, "per row"},
    {PngFilter::PerImage, 1, PngDeflate::Libdeflate, "per image"},
    {PngFilter::PerImage, 2, PngDeflate::Libdeflate, "per image"},
    {PngFilter::PerImage, 3, PngDeflate::Libdeflate, "per image"},
    {PngFilter::PerImage, 4, PngDeflate::Libdeflate, "per image"},
    {PngFilter::PerImage, 6, PngDeflate::Libdeflate, "per image"},
    // The own encoder (level unused): fixed filters, the sample's filter, and the writer's
    // choice of encoder by the sample (libdeflate at level 3 where the sample says so).
    {PngFilter::None, 0, PngDeflate::Screen, "screen None"},
    {PngFilter::Up, 0, PngDeflate::Screen, "screen Up"},
    {PngFilter::PerRow, 0, PngDeflate::Screen, "screen per row"},
    {PngFilter::PerImage, 0, PngDeflate::Screen, "screen per image"},
    {PngFilter::PerImage, 3, PngDeflate::BySample, "by sample"},
};

// Every strategy on every frame, in memory, in buffers kept as a writer keeps them.
void StrategyTable(const std::vector<Frame>& frames) {
    std::printf("Filter strategies and levels, one thread, in memory (buffers kept): CPU ms / MB "
                "of stream\n%-28s",
                "frame");
    for (const Strategy& s : kStrategies) {
        char label[32];
        // The own encoder takes no level, so its title shows none; the others read like "per row
        // L3".
        if (s.deflate == PngDeflate::Screen) {
            std::snprintf(label, sizeof label, "%s", s.name);
        } else {
            std::snprintf(label, sizeof label, "%s L%d", s.name, s.level);
        }
        std::printf(" %16s", label);
    }
    std::printf("\n");
    PngBuffers buffers;
    for (const Frame& f : frames) {
        std::printf("%-28s", f.name.c_str());
        for (const Strategy& s : kStrategies) {
            PngEncodeSettings settings;
            settings.filter = s.filter;
            settings.level = s.level;
            settings.deflate = s.deflate;
            const double t0 = ThreadCpuMs();
            // The compressed stream stays in buffers, so its size and kind have to be read before
            // the next strategy reuses them.
            const PngEncodeResult result = CompressPngRows(ImageOf(f), settings, buffers);
            const double cpu = ThreadCpuMs() - t0;
            // A failure fills its own cell and the remaining strategies still run.
            if (result != PngEncodeResult::Ok) {
                std::printf(" %16s", "FAILED");
                continue;
            }
            // The size is in decimal megabytes. The trailing s appears only in the by-sample
            // column, when the own encoder was picked.
            std::printf(" %5.0f / %5.2f%s", cpu, static_cast<double>(buffers.StreamSize()) / 1e6,
                        s.deflate == PngDeflate::BySample &&
                                buffers.StreamDeflate() == PngDeflate::Screen
                            ? "s"
                            : " ");
        }
        std::printf("\n");
        // A row can take a while, so it is pushed out as soon as it is complete, even when output
        // goes to a pipe.
        std::fflush(stdout);
    }
    // The summary reads the writers' own constants, so it follows them when the settings change.
    const PngChoice eight = kPng8BitChoice;
    const PngChoice sixteen = kPng16BitChoice;
    const auto name = [](PngFilter f) {
        return f == PngFilter::PerRow     ? "per row"
               : f == PngFilter::PerImage ? "per image"
                                          : "fixed";
    };
    std::printf(
        "The writers: 8-bit files filtered %s, by the sample the own encoder or level %d, "
        "the 16-bit original %s at level %d. Per row: the smallest sum of magnitudes; per "
        "image: the filtering (the five filters, or per row) that compressed a sample of 64 "
        "rows smallest; screen: the own encoder (runs, the row above, repeated glyphs); "
        "by sample: the own encoder where its sample is within %.0f %% of libdeflate "
        "level 1's (marked s), else libdeflate.\n",
        name(eight.filter), eight.level, name(sixteen.filter), sixteen.level,
        (kPngScreenMargin - 1.0) * 100.0);
}

#ifdef _WIN32

const char* Verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

std::uint64_t FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // A missing or unreadable file counts as 0 bytes, the same as an empty one.
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) == 0) {
        return 0;
    }
    // The high half counts units of 4 GiB, so it is widened to 64 bits before the shift.
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::wstring BenchFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    // The process id keeps two benchmarks running at once out of each other's files.
    // GetTempPathW's result already ends in a backslash.
    const std::wstring folder =
        std::wstring(base) + L"zuno-encoder-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Our writer as a shot's writer thread uses it: its kept buffers, temporary file, move.
bool WriteOurs(const Frame& f, const std::wstring& path, PngBuffers* buffers) {
    if (f.format == PngPixels::Bgra8) {
        return WritePng(f.bytes.data(), f.width * 4, f.width, f.height, path, nullptr, {}, buffers);
    }
    HdrImageInfo info;
    // These are fixed figures for the file's metadata; no pass over the pixels is made here to
    // work them out.
    info.maxCllNits = 1000.0;
    info.maxFallNits = 200.0;
    return WriteHdrPng(reinterpret_cast<const std::uint16_t*>(f.bytes.data()), f.width * 8, f.width,
                       f.height, path, info, nullptr, buffers);
}

bool WriteWic(const Frame& f, const std::wstring& path) {
    return WicEncodePng(
        f.bytes.data(), f.width * (f.format == PngPixels::Bgra8 ? 4 : 8), f.width, f.height,
        f.format == PngPixels::Bgra8 ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat64bppRGBA,
        path);
}

std::size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    // The size tells Windows that the extended structure was passed, which is what gets
    // PrivateUsage filled in; the cast is only there to fit the function's signature.
    pmc.cb = sizeof pmc;
    K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                            sizeof pmc);
    // Wine reports PrivateUsage as 0; PagefileUsage is the commit charge.
    return pmc.PrivateUsage != 0 ? pmc.PrivateUsage : pmc.PagefileUsage;
}

struct Measured {
    // Turns false at the first failed write, which also ends the repetitions.
    bool ok = true;
    Spread cpu;
    // The file size from the last write made, not a sum or an average.
    std::uint64_t bytes = 0;
    double heldMb = 0.0; // the process's commit above its figure before the write, at its peak
};

// reps writes of f; the commit charge is sampled meanwhile on another thread.
template <typename Write> Measured Measure(const Frame& f, int reps, Write write) {
    Measured m;
    std::vector<double> cpu;
    // Taken before the sampler starts and before the first write, so memory already in use, the
    // frames included, drops out of the result.
    const std::size_t before = PrivateBytes();
    std::atomic<bool> sampling{true};
    // A plain variable is enough: while the sampler runs only it touches peak, and this thread
    // reads it after the join.
    std::size_t peak = before;
    std::thread sampler([&] {
        while (sampling.load()) {
            peak = std::max(peak, PrivateBytes());
            // Sampling at intervals can miss a short peak, so the held figure is a lower bound.
            Sleep(2);
        }
    });
    for (int i = 0; i < reps && m.ok; ++i) {
        // Only this thread's CPU time is read, so the sampler adds nothing. The callback also
        // looks up and deletes the file, and that small cost falls on both encoders alike.
        const double c0 = ThreadCpuMs();
        std::uint64_t bytes = 0;
        m.ok = write(f, &bytes);
        cpu.push_back(ThreadCpuMs() - c0);
        m.bytes = bytes;
    }
    sampling = false;
    // The join must come before peak is read, or the two threads would race on it.
    sampler.join();
    m.cpu = SpreadOf(cpu);
    // peak starts at before and only grows, so this is never negative.
    m.heldMb = (static_cast<double>(peak) - static_cast<double>(before)) / 1e6;
    return m;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an odd count both indexes meet, at 2 and 2 of five values; for an even one they are the
    // middle pair, at 1 and 2 of four.
    return v.empty() ? 0.0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2.0;
}

void AgainstWic(const std::vector<Frame>& frames, int reps) {
    const std::wstring folder = BenchFolder();
    std::printf("\nThe writer against WIC's encoder, 3840x2160, one thread, files on disk; CPU ms: "
                "median (min-max) over %d. Held: the process's commit charge above its figure "
                "before the writes, at its peak (the frame itself excluded); counted: what the "
                "queue counts for the write beside the pixels.\n",
                reps);
    std::printf("%-28s %-22s %8s %8s %8s  %-24s %8s %8s  %7s %7s\n", "frame", "ours CPU", "ours MB",
                "held MB", "counted", "WIC CPU", "WIC MB", "held MB", "CPU x", "size");
    // Kept over the repetitions of one frame, as a writer thread would keep them, so later writes
    // can reuse what the first one allocated.
    PngBuffers buffers;
    std::vector<double> sizes;
    // Starts far below any possible size difference, so the first real frame replaces it.
    double worstSize = -1e9;
    bool cpuOk = true;
    bool allOk = true;
    std::string cpuLines;
    for (const Frame& f : frames) {
        const std::wstring ours = folder + L"\\ours.png";
        const std::wstring wic = folder + L"\\wic.png";
        const Measured o = Measure(f, reps, [&](const Frame& frame, std::uint64_t* bytes) {
            const bool ok = WriteOurs(frame, ours, &buffers);
            *bytes = FileBytes(ours);
            // The file goes after its size has been read, so the next write starts without an old
            // file in place and the folder ends up empty.
            DeleteFileW(ours.c_str());
            return ok;
        });
        // Our buffers are freed before WIC is measured. Otherwise they would sit in its starting
        // figure, and WIC could reuse that memory without the peak showing it.
        buffers.Release();
        const Measured r = Measure(f, reps, [&](const Frame& frame, std::uint64_t* bytes) {
            const bool ok = WriteWic(frame, wic);
            *bytes = FileBytes(wic);
            DeleteFileW(wic.c_str());
            return ok;
        });
        const PngRoom room = PngRoomFor(f.width, f.height, f.format);
        // Above 1 means ours is cheaper: 160 ms against 20 ms gives 8.0x, just enough for an 8-bit
        // frame.
        const double ratio = r.cpu.median / o.cpu.median;
        // The difference relative to WIC's file: 10.5 MB against 10 MB gives 0.05, printed as
        // +5.0%. A negative value means ours is smaller.
        const double size = static_cast<double>(o.bytes) / static_cast<double>(r.bytes) - 1.0;
        std::printf("%-28s %-22s %8.2f %8.1f %8.1f  %-24s %8.2f %8.1f  %6.1fx %+6.1f%%%s\n",
                    f.name.c_str(), Cell(o.cpu).c_str(), static_cast<double>(o.bytes) / 1e6,
                    o.heldMb, static_cast<double>(room.Total()) / 1e6, Cell(r.cpu).c_str(),
                    static_cast<double>(r.bytes) / 1e6, r.heldMb, ratio, size * 100.0,
                    o.ok && r.ok ? "" : "  (a write FAILED)");
        std::fflush(stdout);
        // The row has been printed by now; skipping here only keeps the frame out of the targets.
        if (!f.real) {
            continue;
        }
        allOk = allOk && o.ok && r.ok;
        sizes.push_back(size);
        worstSize = std::max(worstSize, size);
        const bool eightBit = f.format == PngPixels::Bgra8;
        const double needed = eightBit ? 8.0 : 10.0;
        // One real frame below its factor keeps this false for the rest of the run.
        cpuOk = cpuOk && ratio >= needed;
        char line[256];
        std::snprintf(line, sizeof line, "%-28s CPU %.1fx less than WIC's (>= %.0fx): %s\n",
                      f.name.c_str(), ratio, needed, Verdict(o.ok && r.ok && ratio >= needed));
        // Collected here and printed after the loop, so the verdicts do not break up the table.
        cpuLines += line;
    }
    // This removes only an empty folder, which is why both callbacks delete their files.
    RemoveDirectoryW(folder.c_str());

    std::printf("\nTargets on the real frames (the white-noise row aside)\n%s", cpuLines.c_str());
    const double median = Median(sizes);
    // With no real frame left, for instance after a narrow --only, this fails instead of passing
    // on nothing. Smaller files pass, as there is no lower limit.
    const bool sizePass = allOk && !sizes.empty() && median <= 0.05 && worstSize <= 0.10;
    std::printf("file size against WIC's: median %+.1f %% (<= +5 %%), largest %+.1f %% (<= +10 "
                "%%): %s\n",
                median * 100.0, worstSize * 100.0, Verdict(sizePass));
    std::printf("CPU per shot, every 8-bit frame <= 1/8 of WIC's and the 16-bit original <= 1/10: "
                "%s\n",
                Verdict(allOk && cpuOk && !sizes.empty()));
    // sizePass already requires successful writes and at least one real frame. The memory target
    // is only pointed to here and has no part in the verdict.
    std::printf("all encoder targets: %s (the memory target: zuno_shot_bench, 20 FP16 presses "
                "with --hdr)\n",
                Verdict(sizePass && allOk && cpuOk));
}

#endif

} // namespace

int main(int argc, char** argv) {
    int reps = 3;
    bool table = true;
    std::string folder = "frames";
    std::string only;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value fails this test and ends up at the usage text.
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, and the lower bound turns that and
            // negative counts into one repetition.
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--no-table") == 0) {
            table = false;
        } else {
            std::printf("zuno_encoder_bench [--frames DIR] [--reps N] [--no-table]\n"
                        "  --frames DIR  where zuno_real_frames wrote the real frames\n"
                        "  --reps N      writes of each frame by each encoder (default 3)\n"
                        "  --no-table    leave out the strategies-and-levels table\n"
                        "  --only TEXT   only the frames whose name holds TEXT\n");
            // Leaves before any frame is made, so a mistyped option costs no time.
            return 2;
        }
    }
    std::printf("ZUNO PNG encoder (own PNG framing over libdeflate) on 3840x2160 frames.\n\n");
    std::vector<Frame> frames = MakeFrames(folder);
    // Without --only the search text is empty and is found in each name, so nothing is removed.
    frames.erase(
        std::remove_if(frames.begin(), frames.end(),
                       [&](const Frame& f) { return f.name.find(only) == std::string::npos; }),
        frames.end());
    if (table) {
        StrategyTable(frames);
    }
#ifdef _WIN32
    // WIC is a COM library, so COM has to be set up on this thread before the first WIC write and
    // is closed after the last.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    AgainstWic(frames, reps);
    CoUninitialize();
#else
    (void)reps;
#endif
    // Failed targets and failed writes still end with 0, so a script has to read the printed
    // verdicts.
    return 0;
}
