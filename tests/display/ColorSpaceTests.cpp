// Colour-space detection with fake outputs, and the SDR white level over a fake display
// configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "capture/CaptureContext.h"
#include "display/ColorSpace.h"
#include "support/FakeDisplaySystem.h"
#include "support/FakeOutput.h"
#include "support/LogCapture.h"
#include "support/WineDetect.h"

namespace {

// Builds the whole line PrintColorSpace is expected to log, newline included, so tests can compare
// captured output exactly. The values are whole numbers: a caller whose peak is fractional passes
// it already rounded, 604 for 603.6.
std::string ColorLine(int mode, int white, int peak) {
    return "[i] 色彩空间 mode=" + std::to_string(mode) +
           "（0=SDR 2=PQ 3=scRGB）SDR白点=" + std::to_string(white) +
           "nits 峰值=" + std::to_string(peak) + "nits\n";
}

// NaN makes every ordered comparison false, so a check written as "peak <= 0" would let it
// through. The row using it expects the 1000 nits default instead.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// Each row sets up a fake output, reads it and checks both the fields returned and the line
// printed from them. Only the full-range RGB forms of PQ and scRGB count as HDR here. Another
// colour space, a missing interface or a failed GetDesc1 must give SDR with the default peak of
// 1000 and white of 200, whatever luminance the output reports.
TEST(ReadDisplayDescription, MapsColourSpaceAndLuminance) {
    struct Case {
        const char* what;
        int version; // of the output's interfaces
        HRESULT desc1Result;
        DXGI_COLOR_SPACE_TYPE colorSpace;
        float maxLuminance;
        ColorMode mode;
        float peak;
        // Also picks the expected white: 250 from the query hook when true, the default 200 when
        // false.
        bool asksWhite;
        std::string line;
    };
    const HRESULT ok = S_OK;
    const Case cases[] = {
        {"PQ", 6, ok, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 600.0f, ColorMode::Pq, 600.0f,
         true, ColorLine(2, 250, 600)},
        {"scRGB, no peak", 6, ok, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 0.0f, ColorMode::ScRgb,
         1000.0f, true, ColorLine(3, 250, 1000)},
        {"negative peak", 6, ok, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, -5.0f, ColorMode::Pq,
         1000.0f, true, ColorLine(2, 250, 1000)},
        {"NaN peak", 6, ok, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, kNaN, ColorMode::ScRgb,
         1000.0f, true, ColorLine(3, 250, 1000)},
        {"peak rounds", 6, ok, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 603.6f, ColorMode::Pq,
         603.6f, true, ColorLine(2, 250, 604)},
        {"SDR ignores the peak", 6, ok, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, 600.0f,
         ColorMode::Sdr, 1000.0f, false, ColorLine(0, 200, 1000)},
        {"studio-range PQ is not PQ", 6, ok, DXGI_COLOR_SPACE_RGB_STUDIO_G2084_NONE_P2020, 600.0f,
         ColorMode::Sdr, 1000.0f, false, ColorLine(0, 200, 1000)},
        {"YCbCr PQ is not PQ", 6, ok, DXGI_COLOR_SPACE_YCBCR_STUDIO_G2084_LEFT_P2020, 600.0f,
         ColorMode::Sdr, 1000.0f, false, ColorLine(0, 200, 1000)},
        {"no IDXGIOutput6", 5, ok, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 600.0f,
         ColorMode::Sdr, 1000.0f, false, ColorLine(0, 200, 1000)},
        {"GetDesc1 fails", 6, E_FAIL, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 600.0f,
         ColorMode::Sdr, 1000.0f, false, ColorLine(0, 200, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared ahead of the fake, so its scope lasts beyond the Release at the end of the loop
        // body.
        FakeLeakGuard guard;
        auto* output = new FakeOutput;
        output->version = c.version;
        output->getDesc1Result = c.desc1Result;
        output->desc1.ColorSpace = c.colorSpace;
        output->desc1.MaxLuminance = c.maxLuminance;
        std::vector<std::wstring> asked;
        // Answers 250, which differs from the 200 default, so the result shows whether the query
        // was used. The lambda holds a reference to a local of this loop pass, so the hook has to
        // be removed before the pass ends.
        SetSdrWhiteQueryForTesting([&asked](const wchar_t* name) {
            asked.emplace_back(name);
            return 250.0f;
        });
        LogCapture cap;
        // The api is left empty because the hook stands in for the display configuration. The log
        // capture is already running, so anything this call logged would break the one-line
        // comparison below.
        const DisplayDescription read =
            ReadDisplayDescription(output, L"\\\\.\\DISPLAY3", DisplayConfigApi{});
        SetSdrWhiteQueryForTesting({});
        PrintColorSpace(read);
        EXPECT_EQ(cap.Take(), c.line);
        EXPECT_EQ(read.colorMode, c.mode);
        // The description keeps the exact peak, 603.6 in the rounding row; only the printed line
        // shows 604.
        EXPECT_FLOAT_EQ(read.peakNits, c.peak);
        EXPECT_FLOAT_EQ(read.whiteNits, c.asksWhite ? 250.0f : 200.0f);
        if (c.asksWhite) {
            EXPECT_EQ(asked, std::vector<std::wstring>{L"\\\\.\\DISPLAY3"});
        } else {
            // For SDR the white must be the default without the system being asked at all.
            EXPECT_TRUE(asked.empty());
        }
        // The IDXGIOutput6 query is given back: only the test's reference remains.
        EXPECT_EQ(output->RefCount(), 1u);
        output->Release();
    }
}

namespace {

// Active paths whose sources and targets carry different ids, so using the wrong half of a
// path shows.
struct FakePath {
    UINT32 sourceId;
    const wchar_t* gdiName;
    UINT32 targetId;
    LONG whiteResult;
    ULONG whiteLevel;
};

// Stands in for the three display-configuration calls, all working on the same path list and
// counters. Tests may change the fields between calls and the next call sees the change. The
// functions from Api() capture this object's address, so it must stay in place and outlive them.
struct FakeDisplayConfig {
    std::vector<FakePath> paths;
    LONG sizesResult = ERROR_SUCCESS;
    LONG queryResult = ERROR_SUCCESS;
    // Counts down by one per refused call, so 1 refuses the first query and lets the second
    // through.
    int insufficientTimes = 0; // QueryDisplayConfig answers ERROR_INSUFFICIENT_BUFFER this often
    std::vector<UINT32> whiteAskedFor; // target ids of the white-level requests
    int queries = 0;                   // QueryDisplayConfig calls

    // Source and target share this adapter id. Requests carrying another one are refused, so the
    // reader has to copy the id from the path into its request header.
    static LUID Adapter() {
        LUID luid = {};
        luid.LowPart = 7;
        return luid;
    }

    DisplayConfigApi Api() {
        DisplayConfigApi api;
        api.getBufferSizes = [this](UINT32 flags, UINT32* pathCount, UINT32* modeCount) {
            EXPECT_EQ(flags, static_cast<UINT32>(QDC_ONLY_ACTIVE_PATHS));
            *pathCount = static_cast<UINT32>(paths.size());
            *modeCount = 2;
            return sizesResult;
        };
        api.queryConfig = [this](UINT32 flags, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* out,
                                 UINT32* modeCount, DISPLAYCONFIG_MODE_INFO*) -> LONG {
            EXPECT_EQ(flags, static_cast<UINT32>(QDC_ONLY_ACTIVE_PATHS));
            ++queries;
            // Checked ahead of the other results, and counted in queries like any other call. It
            // imitates a path list that changed after the buffer sizes were read, which the reader
            // must answer by trying again.
            if (insufficientTimes > 0) {
                --insufficientTimes;
                return ERROR_INSUFFICIENT_BUFFER;
            }
            if (queryResult != ERROR_SUCCESS) {
                return queryResult;
            }
            // On entry the counts are the capacity of the caller's arrays, which must hold every
            // path and the two modes announced by getBufferSizes.
            if (*pathCount < paths.size() || *modeCount < 2) {
                return ERROR_INSUFFICIENT_BUFFER;
            }
            for (std::size_t i = 0; i < paths.size(); ++i) {
                // Clears the entry first, so fields this fake does not set read as zero rather
                // than as leftovers of the caller's buffer.
                out[i] = DISPLAYCONFIG_PATH_INFO{};
                out[i].sourceInfo.adapterId = Adapter();
                out[i].sourceInfo.id = paths[i].sourceId;
                out[i].targetInfo.adapterId = Adapter();
                out[i].targetInfo.id = paths[i].targetId;
            }
            *pathCount = static_cast<UINT32>(paths.size());
            return ERROR_SUCCESS;
        };
        api.getDeviceInfo = [this](DISPLAYCONFIG_DEVICE_INFO_HEADER* header) -> LONG {
            if (header->adapterId.LowPart != Adapter().LowPart) {
                return ERROR_INVALID_PARAMETER;
            }
            for (const FakePath& p : paths) {
                // The request type decides which half of the path is compared: the source id for
                // the name, the target id for the white level. Asking for DISPLAY2's white with
                // source id 2 instead of target id 102 matches nothing and ends in
                // ERROR_INVALID_PARAMETER.
                if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME &&
                    header->id == p.sourceId) {
                    if (header->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) {
                        return ERROR_INVALID_PARAMETER;
                    }
                    // The header is the first member of the request structure, so its address is
                    // also that of the whole structure. The size check above confirms which
                    // structure the caller says it passed.
                    auto* source = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(header);
                    wcscpy_s(source->viewGdiDeviceName, p.gdiName);
                    return ERROR_SUCCESS;
                }
                if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL &&
                    header->id == p.targetId) {
                    // Recorded before the size and result checks, so refused requests show up in
                    // the list too.
                    whiteAskedFor.push_back(header->id);
                    if (header->size != sizeof(DISPLAYCONFIG_SDR_WHITE_LEVEL)) {
                        return ERROR_INVALID_PARAMETER;
                    }
                    // The level is written even when the result returned is a failure. A reader
                    // that ignored the result would report 240 nits in the failing row, where
                    // nothing is expected.
                    reinterpret_cast<DISPLAYCONFIG_SDR_WHITE_LEVEL*>(header)->SDRWhiteLevel =
                        p.whiteLevel;
                    return p.whiteResult;
                }
            }
            return ERROR_INVALID_PARAMETER;
        };
        return api;
    }
};

} // namespace

// Every row looks for DISPLAY2. The reader must match the source name regardless of letter case,
// take the first match and ask that path's target; any failure on the way, or a level of 0, counts
// as nothing read.
TEST(ReadSdrWhiteNits, ReadsTheMatchingPathsTargetOrNothing) {
    struct Case {
        const char* what;
        std::vector<FakePath> paths;
        LONG sizesResult;
        LONG queryResult;
        int insufficientTimes;
        float nits; // 0: nothing read
        std::vector<UINT32> whiteAskedFor;
    };
    const LONG ok = ERROR_SUCCESS;
    const FakePath first = {1, L"\\\\.\\DISPLAY1", 101, ok, 1000};
    // Level 1000 stands for 80 nits, so 3000 gives 3000 / 1000 * 80 = 240. The other path's 1000
    // would give 80, which makes a mix-up visible.
    const FakePath second = {2, L"\\\\.\\DISPLAY2", 102, ok, 3000};
    const Case cases[] = {
        {"second path, name in another case",
         {first, {2, L"\\\\.\\display2", 102, ok, 3000}},
         ok,
         ok,
         0,
         240.0f,
         {102}},
        {"first match wins",
         {second, {3, L"\\\\.\\DISPLAY2", 103, ok, 1000}},
         ok,
         ok,
         0,
         240.0f,
         {102}},
        {"no path of that name", {first}, ok, ok, 0, 0.0f, {}},
        {"white query fails",
         {{2, L"\\\\.\\DISPLAY2", 102, ERROR_NOT_SUPPORTED, 3000}},
         ok,
         ok,
         0,
         0.0f,
         {102}},
        {"level 0", {{2, L"\\\\.\\DISPLAY2", 102, ok, 0}}, ok, ok, 0, 0.0f, {102}},
        {"buffer sizes fail", {second}, ERROR_INVALID_PARAMETER, ok, 0, 0.0f, {}},
        {"query fails", {second}, ok, ERROR_ACCESS_DENIED, 0, 0.0f, {}},
        {"paths change between the calls", {second}, ok, ok, 1, 240.0f, {102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDisplayConfig config;
        config.paths = c.paths;
        config.sizesResult = c.sizesResult;
        config.queryResult = c.queryResult;
        config.insufficientTimes = c.insufficientTimes;
        LogCapture cap;
        SdrWhiteTarget target;
        float nits = 0.0f;
        // Success is expected exactly in the rows that name a value above zero. In the others nits
        // must still hold the 0 it started with.
        EXPECT_EQ(ReadSdrWhiteNits(L"\\\\.\\DISPLAY2", config.Api(), &target, &nits),
                  c.nits > 0.0f);
        EXPECT_FLOAT_EQ(nits, c.nits);
        EXPECT_EQ(cap.Take(), "");
        // Compares order and number as well as ids: the row whose first query is refused still
        // makes only one white request, and rows failing before a match make none.
        EXPECT_EQ(config.whiteAskedFor, c.whiteAskedFor);
    }
}

// The first read fills in the target; later reads use it directly and skip the search by name.
TEST(ReadSdrWhiteNits, TheTargetFoundOnceIsAskedAloneLater) {
    const FakePath path = {2, L"\\\\.\\DISPLAY2", 102, ERROR_SUCCESS, 3000};
    FakeDisplayConfig config;
    config.paths = {{1, L"\\\\.\\DISPLAY1", 101, ERROR_SUCCESS, 1000}, path};
    SdrWhiteTarget target;
    float nits = 0.0f;
    EXPECT_TRUE(ReadSdrWhiteNits(L"\\\\.\\DISPLAY2", config.Api(), &target, &nits));
    EXPECT_FLOAT_EQ(nits, 240.0f);
    // Stops the test here on failure, since the requests below rely on this target.
    ASSERT_TRUE(target.found);
    EXPECT_EQ(target.id, 102u);

    // The slider moved: one request to that target, no listing of paths.
    config.paths[1].whiteLevel = 2000;
    config.whiteAskedFor.clear();
    // Taken after the first read, so the comparison below shows that the direct read listed no
    // paths. It expects 2000 / 1000 * 80 = 160.
    const int listed = config.queries;
    EXPECT_TRUE(ReadSdrWhiteNitsAt(target, config.Api(), &nits));
    EXPECT_FLOAT_EQ(nits, 160.0f);
    EXPECT_EQ(config.whiteAskedFor, std::vector<UINT32>{102});
    EXPECT_EQ(config.queries, listed);

    // Refusals leave the value alone.
    config.paths[1].whiteResult = ERROR_NOT_SUPPORTED;
    EXPECT_FALSE(ReadSdrWhiteNitsAt(target, config.Api(), &nits));
    // Never filled in by a look-up, so the direct read has nothing to ask and must fail.
    SdrWhiteTarget none;
    EXPECT_FALSE(ReadSdrWhiteNitsAt(none, config.Api(), &nits));
    EXPECT_FALSE(ReadSdrWhiteNits(L"\\\\.\\DISPLAY9", config.Api(), &none, &nits));
    EXPECT_FALSE(none.found);
    // One check covers all three failed reads above: none of them may overwrite the 160 read
    // before.
    EXPECT_FLOAT_EQ(nits, 160.0f);
}

TEST(ReadSdrWhiteNitsWine, FallsBackWhereTheSystemGivesNoWhiteLevel) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "expects Wine's \\\\.\\DISPLAY1 without a white level";
    }
    // Wine lists the display path but does not answer the SDR white-level request: an HDR
    // description keeps the default white.
    SdrWhiteTarget target;
    float nits = 0.0f;
    EXPECT_FALSE(ReadSdrWhiteNits(L"\\\\.\\DISPLAY1", SystemDisplayConfig(), &target, &nits));
    auto* output = new FakeOutput;
    output->desc1.ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
    output->desc1.MaxLuminance = 600.0f;
    // Only the output is fake. The white is asked of the real system, which refuses, so the PQ
    // description ends up with the default 200.
    EXPECT_FLOAT_EQ(
        ReadDisplayDescription(output, L"\\\\.\\DISPLAY1", SystemDisplayConfig()).whiteNits,
        200.0f);
    output->Release();
}

// Runs a series of shots against one fake display and counts the system requests of each. A
// refused read keeps the old white and costs the known target, so the following shot lists the
// paths and matches the name again before asking for the white.
TEST(ReadSdrWhiteAgain, AFailedReadKeepsTheLastWhiteAndTheNextShotLooksTheTargetUpAgain) {
    FakeLeakGuard guard;
    FakeDisplaySystem display;
    display.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 1000.0f);
    display.SetWhite(0, 240.0f);
    CaptureContext ctx;
    ASSERT_TRUE(display.Attach(ctx));
    const DisplayConfigApi api = display.DisplayConfig();
    // Finds the target, as start-up does.
    DisplayDescription described = ReadDisplayDescription(ctx.output, ctx.deviceName, api);
    ASSERT_EQ(described.whiteNits, 240.0f);

    // Per shot: the white the system reports, and the requests it takes.
    struct Step {
        const char* what;
        bool refused;
        float reported;
        float white;
        // 1 is the white request to a known target; 2 is a source-name request followed by the
        // white request.
        int requests; // DisplayConfigGetDeviceInfo
        int listings; // QueryDisplayConfig
        std::string line;
    };
    // The order of the rows matters, as each starts from what the one before left. After 160 is
    // read, the refused 120 leaves 160 in place; the next shot looks the target up and gets 120. A
    // refusal during a look-up leaves the target unknown, so the shot after it must search once
    // more.
    const Step steps[] = {
        {"the known target alone", false, 240.0f, 240.0f, 1, 0, ""},
        {"the slider moved", false, 160.0f, 160.0f, 1, 0, ColorLine(2, 160, 1000)},
        {"refused: the last white stays, silently", true, 120.0f, 160.0f, 1, 0, ""},
        {"looked up again: source name, then white", false, 120.0f, 120.0f, 2, 1,
         ColorLine(2, 120, 1000)},
        {"known again", false, 120.0f, 120.0f, 1, 0, ""},
        {"refused again", true, 100.0f, 120.0f, 1, 0, ""},
        {"refused during the look-up too", true, 100.0f, 120.0f, 2, 1, ""},
        {"looked up once more", false, 100.0f, 100.0f, 2, 1, ColorLine(2, 100, 1000)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        display.whiteRefused = s.refused;
        display.SetWhite(0, s.reported);
        // The fake's counters run on through all steps, so each step is judged by the difference.
        const int requests = display.deviceInfoRequests;
        const int listings = display.pathListings;
        LogCapture cap;
        const DisplayDescription read = ReadSdrWhiteAgain(ctx.deviceName, api, described);
        EXPECT_EQ(cap.Take(), ""); // the caller decides about the colour line
        // The colour line is news exactly when the white moved.
        EXPECT_EQ(!read.SameLine(described), !s.line.empty());
        if (!read.SameLine(described)) {
            LogCapture line;
            PrintColorSpace(read);
            EXPECT_EQ(line.Take(), s.line);
        }
        // Hands this result to the next step, as the last white to keep if that read is refused.
        described = read;
        EXPECT_EQ(described.whiteNits, s.white);
        EXPECT_EQ(display.deviceInfoRequests - requests, s.requests);
        EXPECT_EQ(display.pathListings - listings, s.listings);
    }
    // Gives back what Attach put into the context, before the leak guard goes out of scope.
    ReleaseContext(ctx);
}
