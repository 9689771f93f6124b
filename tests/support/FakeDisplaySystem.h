// A fake of the display system behind DXGI and the display configuration: monitors on adapters,
// with modes a test changes while the code runs, and factories that, like DXGI's, keep seeing
// the display as it was when they were made.
#pragma once

#include <windows.h>
#include <dxgi1_6.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureContext.h"
#include "display/DisplayConfig.h"
#include "support/FakeOutput.h"

// How to use it:
//
//     FakeLeakGuard guard;
//     FakeDisplaySystem display;              // adapter 0 drives \\.\DISPLAY1, in SDR
//     CaptureContext ctx;
//     display.Attach(ctx);                    // ctx as start-up leaves it (factory, output, ...)
//     display.Monitor().QueueDuplication(dup); // the monitor's duplications and their records
//     display.SetMode(0, DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 800.0f); // Win+Alt+B
//     ... the factory ctx holds now answers IsCurrent FALSE and its output still says SDR ...
//     ReleaseContext(ctx);                    // before the system and the guard end
//
// Each monitor has a model FakeOutput that is never handed out: its answers (version, getDesc
// and getDesc1 results, descriptions) are what the outputs of a factory made now copy, and it
// answers the duplication calls of every factory's output for that monitor. The display
// configuration has one active path per plugged monitor, whose target keeps the monitor's id and
// device path (\\?\DISPLAY#FAKE<index>) across renames, with the monitor's EDID (name "Fake
// <index>", product code index + 1) and a target mode of its signal size (1920 x 1080). Every
// change below but a rename and a new model makes all factories made before it stale: IsCurrent
// FALSE, outputs and adapters unchanged.
class FakeDisplaySystem {
  public:
    FakeDisplaySystem();
    ~FakeDisplaySystem();
    FakeDisplaySystem(const FakeDisplaySystem&) = delete;
    FakeDisplaySystem& operator=(const FakeDisplaySystem&) = delete;

    // Another adapter (LUID = index + 1) or monitor; each returns its index. A software adapter
    // (WARP, which every Windows lists) says so in its Flags.
    int AddAdapter(bool software = false);
    int AddMonitor(const wchar_t* name, int adapter);

    FakeOutput& Monitor(int monitor = 0) { return *monitors_[monitor].model; }

    // --- changes of the display ---
    void SetMode(int monitor, DXGI_COLOR_SPACE_TYPE colorSpace, float maxLuminance);
    void SetRotation(int monitor, DXGI_MODE_ROTATION rotation);
    void MoveToAdapter(int monitor, int adapter);
    void Unplug(int monitor);
    void PlugIn(int monitor);
    // Windows renumbers \\.\DISPLAYn (after a driver update, a moved cable): the monitor keeps
    // its target and device path but shows under name. Two renames swap two monitors. Factories
    // made before stay current, as DXGI's do (IsCurrent changes only when adapters come or go),
    // and keep listing the old names.
    void Rename(int monitor, const wchar_t* name);
    // The monitor moved to another connector: a new device path, and, with newTarget, a new
    // target id too (the one after every id given so far).
    void MoveToConnector(int monitor, bool newTarget);
    // The target id of the monitor's path now, and another connector's target given to it (one
    // that no monitor uses any more).
    UINT32 TargetId(int monitor) const { return monitors_[monitor].targetId; }
    void SetTarget(int monitor, UINT32 targetId);
    // The EDID and signal size the monitor's target reports; edidValid false reports none.
    void SetModel(int monitor, const wchar_t* edidName, UINT16 product, UINT32 width, UINT32 height,
                  bool edidValid = true);
    // A driver update gives every adapter a new LUID; CurrentLuid follows it.
    void NewAdapterLuids();
    // A hybrid laptop: the monitor's output accepts duplication only from a device made for
    // this adapter and answers DXGI_ERROR_UNSUPPORTED to every other device.
    void DuplicateOnlyFrom(int monitor, int adapter);
    // After editing Monitor(i)'s answers directly.
    void Changed();

    // The SDR white level the display configuration reports (DXGI does not cache it, so this
    // is not a change in the sense above). whiteRefused makes the white-level request fail.
    void SetWhite(int monitor, float nits) { monitors_[monitor].whiteNits = nits; }
    bool whiteRefused = false;
    // Factories made from now on answer IsCurrent TRUE whatever changes, as DXGI may.
    bool factoriesStayCurrent = false;

    // --- what was asked ---
    int factoriesMade = 0;
    int deviceInfoRequests = 0; // DisplayConfigGetDeviceInfo, either kind
    int pathListings = 0;       // QueryDisplayConfig

    // CreateDXGIFactory1: a factory, its adapters and outputs as the display is now.
    HRESULT CreateFactory(REFIID riid, void** factory);
    DisplayConfigApi DisplayConfig();
    // The LUID an adapter had before any NewAdapterLuids, and the one it has now.
    static LUID AdapterLuid(int adapter);
    LUID CurrentLuid(int adapter) const;

    // ctx as start-up leaves it: ctx.platform is platform, whose factory and display
    // configuration are this system's, the device name is the monitor's, factory and output are
    // found, and ctx.gpu (if set) counts as made on the monitor's adapter.
    bool Attach(CaptureContext& ctx, int monitor = 0);

    // The platform calls of attached captures; tests may set its other members.
    PlatformCalls platform;

  private:
    struct MonitorState {
        std::wstring name;
        int adapter = 0;
        bool plugged = true;
        float whiteNits = 200.0f;
        FakeOutput* model = nullptr; // one reference
        UINT32 targetId = 0;
        std::wstring devicePath;
        std::wstring edidName;
        UINT16 edidProduct = 0;
        bool edidValid = true;
        UINT32 width = 1920;
        UINT32 height = 1080;
    };
    LONG DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request);

    std::vector<MonitorState> monitors_;
    int adapters_ = 1;
    UINT32 nextTargetId_ = 100;
    int connectorMoves_ = 0;
    std::vector<int> softwareAdapters_;
    int luidEpoch_ = 0;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};
