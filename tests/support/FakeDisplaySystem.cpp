// The fake display system: snapshots of the display as DXGI factories, and the display
// configuration's paths and white levels.
#include "support/FakeDisplaySystem.h"

#include "common/ComRelease.h"
#include "capture/CaptureOpening.h"
#include "support/FakeDxgiFactory.h"

// Keeps one changeable display state and shows it in two ways: CreateFactory copies it into a
// snapshot, while the display configuration's callbacks read it anew at each request. Changes that
// must make factories stale go through Changed, which raises a counter shared with the factories;
// each factory also notes the value it was made at. Attach installs both views in a
// CaptureContext. The callbacks capture this object and the context points at its platform member,
// so the context must be released first.
FakeDisplaySystem::FakeDisplaySystem() {
    AddMonitor(L"\\\\.\\DISPLAY1", 0);
}

FakeDisplaySystem::~FakeDisplaySystem() {
    // MonitorState is copied as a plain struct without counting references, so the one reference
    // from AddMonitor is dropped here and not in a destructor of the struct.
    for (MonitorState& monitor : monitors_) {
        monitor.model->Release();
    }
}

int FakeDisplaySystem::AddAdapter(bool software) {
    Changed();
    if (software) {
        softwareAdapters_.push_back(adapters_);
    }
    // Returns the count before the increment as the new index: adapter 0 exists from the start, so
    // the first call returns 1.
    return adapters_++;
}

int FakeDisplaySystem::AddMonitor(const wchar_t* name, int adapter) {
    // The index the monitor is about to get. A second monitor added right after construction has
    // path ending FAKE1, product code 2 and target id 101, since ids start at 100.
    const std::wstring index = std::to_wstring(monitors_.size());
    MonitorState monitor;
    monitor.name = name;
    monitor.adapter = adapter;
    monitor.model = new FakeOutput(name);
    monitor.targetId = nextTargetId_++;
    monitor.devicePath = L"\\\\?\\DISPLAY#FAKE" + index;
    monitor.edidName = L"Fake " + index;
    monitor.edidProduct = static_cast<UINT16>(monitors_.size() + 1);
    monitors_.push_back(monitor);
    Changed();
    return static_cast<int>(monitors_.size()) - 1;
}

void FakeDisplaySystem::SetMode(int monitor, DXGI_COLOR_SPACE_TYPE colorSpace, float maxLuminance) {
    // Only DXGI_OUTPUT_DESC1 has a colour space and luminance; rotation is in both descriptions,
    // so SetRotation writes it twice.
    Monitor(monitor).desc1.ColorSpace = colorSpace;
    Monitor(monitor).desc1.MaxLuminance = maxLuminance;
    Changed();
}

void FakeDisplaySystem::SetRotation(int monitor, DXGI_MODE_ROTATION rotation) {
    Monitor(monitor).desc.Rotation = rotation;
    Monitor(monitor).desc1.Rotation = rotation;
    Changed();
}

void FakeDisplaySystem::MoveToAdapter(int monitor, int adapter) {
    monitors_[monitor].adapter = adapter;
    Changed();
}

void FakeDisplaySystem::Unplug(int monitor) {
    monitors_[monitor].plugged = false;
    Changed();
}

void FakeDisplaySystem::PlugIn(int monitor) {
    monitors_[monitor].plugged = true;
    Changed();
}

void FakeDisplaySystem::Rename(int monitor, const wchar_t* name) {
    monitors_[monitor].name = name;
    // CreateFactory copies the model's descriptions over those of each new output, so the name
    // must change there too, or new factories would go on listing the old one. Changed is left out
    // on purpose: existing factories stay current.
    FakeOutput& model = Monitor(monitor);
    lstrcpynW(model.desc.DeviceName, name, 32);
    lstrcpynW(model.desc1.DeviceName, name, 32);
}

void FakeDisplaySystem::MoveToConnector(int monitor, bool newTarget) {
    MonitorState& state = monitors_[monitor];
    // The counter is shared by all monitors and the suffix is appended, so no move brings back an
    // earlier path: FAKE0 becomes FAKE0#MOVED1, and its next move may append #MOVED2.
    state.devicePath += L"#MOVED" + std::to_wstring(++connectorMoves_);
    if (newTarget) {
        state.targetId = nextTargetId_++;
    }
    Changed();
}

void FakeDisplaySystem::SetTarget(int monitor, UINT32 targetId) {
    monitors_[monitor].targetId = targetId;
    monitors_[monitor].devicePath += L"#ON" + std::to_wstring(targetId);
    Changed();
}

void FakeDisplaySystem::SetModel(int monitor, const wchar_t* edidName, UINT16 product, UINT32 width,
                                 UINT32 height, bool edidValid) {
    // None of this is in a factory's snapshot, so no generation change is needed; the next path
    // listing or device info request reads the new values.
    MonitorState& state = monitors_[monitor];
    state.edidName = edidName;
    state.edidProduct = product;
    state.width = width;
    state.height = height;
    state.edidValid = edidValid;
}

void FakeDisplaySystem::NewAdapterLuids() {
    ++luidEpoch_;
    Changed();
}

void FakeDisplaySystem::DuplicateOnlyFrom(int monitor, int adapter) {
    Monitor(monitor).duplicatesOnlyFromAdapter = true;
    // The LUID is stored as it is now and does not follow a later NewAdapterLuids.
    Monitor(monitor).duplicatingAdapter = CurrentLuid(adapter);
}

LUID FakeDisplaySystem::CurrentLuid(int adapter) const {
    LUID luid = AdapterLuid(adapter);
    // The epoch goes in the high part, so every adapter's LUID changes while its low part still
    // tells the index: adapter 1 is {2, 0} at first and {2, 1} (low, high) after one update.
    luid.HighPart = luidEpoch_;
    return luid;
}

void FakeDisplaySystem::Changed() {
    ++*generation_;
}

LUID FakeDisplaySystem::AdapterLuid(int adapter) {
    LUID luid = {};
    luid.LowPart = static_cast<DWORD>(adapter + 1);
    return luid;
}

HRESULT FakeDisplaySystem::CreateFactory(REFIID riid, void** factory) {
    ++factoriesMade;
    auto* fake = new FakeFactory;
    // Read once per factory, so setting factoriesStayCurrent later does not affect factories that
    // already exist. The counter is held by shared_ptr, which keeps it valid for a factory that
    // outlives this system.
    if (!factoriesStayCurrent) {
        fake->systemGeneration = generation_;
    }
    fake->generation = *generation_;
    for (int a = 0; a < adapters_; ++a) {
        auto* adapter = new FakeAdapter;
        adapter->luid = CurrentLuid(a);
        for (int software : softwareAdapters_) {
            if (software == a) {
                adapter->flags |= DXGI_ADAPTER_FLAG_SOFTWARE;
            }
        }
        for (const MonitorState& monitor : monitors_) {
            if (!monitor.plugged || monitor.adapter != a) {
                continue;
            }
            const FakeOutput& model = *monitor.model;
            auto* output = new FakeOutput(monitor.name.c_str());
            output->version = model.version;
            output->getDescResult = model.getDescResult;
            // Copied by value, so later edits of the model do not reach outputs already handed
            // out.
            output->desc = model.desc;
            output->getDesc1Result = model.getDesc1Result;
            output->desc1 = model.desc1;
            // Duplication is the exception to the snapshot: it goes to the live model, so what a
            // test queues and reads on Monitor(i) covers the outputs of all factories.
            output->DuplicateThrough(monitor.model);
            adapter->AddOutput(output);
        }
        fake->AddAdapter(adapter);
    }
    // A successful QueryInterface adds the caller's reference, and the Release drops the one from
    // new. If the interface is refused, that Release is the last and the factory dies here.
    const HRESULT hr = fake->QueryInterface(riid, factory);
    fake->Release();
    return hr;
}

// One active path per plugged monitor: source id = monitor index, the monitor's target id, and
// one target mode each, of the monitor's signal size.
DisplayConfigApi FakeDisplaySystem::DisplayConfig() {
    DisplayConfigApi api;
    api.getBufferSizes = [this](UINT32, UINT32* pathCount, UINT32* modeCount) {
        UINT32 paths = 0;
        for (const MonitorState& monitor : monitors_) {
            paths += monitor.plugged ? 1 : 0;
        }
        *pathCount = paths;
        *modeCount = paths;
        return static_cast<LONG>(ERROR_SUCCESS);
    };
    api.queryConfig = [this](UINT32, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths,
                             UINT32* modeCount, DISPLAYCONFIG_MODE_INFO* modes) {
        ++pathListings;
        UINT32 n = 0;
        for (std::size_t i = 0; i < monitors_.size(); ++i) {
            const MonitorState& monitor = monitors_[i];
            if (!monitor.plugged) {
                continue;
            }
            // The counts passed in are the capacity of the arrays. A monitor plugged in between
            // the size query and this call ends here, before anything is written past the end, and
            // the caller has to ask for sizes again.
            if (n == *pathCount || n == *modeCount) {
                return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
            }
            DISPLAYCONFIG_PATH_INFO path = {};
            path.sourceInfo.adapterId = CurrentLuid(monitor.adapter);
            // The source id is the index among all monitors, the mode index only among the plugged
            // ones: with monitor 0 unplugged, monitor 1 is path 0 with source id 1 and mode index
            // 0. DeviceInfo relies on the source id being the monitor index.
            path.sourceInfo.id = static_cast<UINT32>(i);
            path.sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
            path.targetInfo.adapterId = CurrentLuid(monitor.adapter);
            path.targetInfo.id = monitor.targetId;
            path.targetInfo.modeInfoIdx = n;
            DISPLAYCONFIG_MODE_INFO mode = {};
            mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
            mode.id = monitor.targetId;
            mode.adapterId = path.targetInfo.adapterId;
            mode.targetMode.targetVideoSignalInfo.activeSize.cx = monitor.width;
            mode.targetMode.targetVideoSignalInfo.activeSize.cy = monitor.height;
            modes[n] = mode;
            paths[n++] = path;
        }
        *pathCount = n;
        *modeCount = n;
        return static_cast<LONG>(ERROR_SUCCESS);
    };
    api.getDeviceInfo = [this](DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
        return DeviceInfo(request);
    };
    return api;
}

LONG FakeDisplaySystem::DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
    ++deviceInfoRequests;
    const bool source = request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    // A source request carries the monitor index itself; the others carry a target id, which the
    // loop looks up. monitors_.size() stands for not found and is refused below.
    std::size_t index = source ? request->id : monitors_.size();
    for (std::size_t i = 0; !source && i < monitors_.size(); ++i) {
        index = monitors_[i].targetId == request->id ? i : index;
    }
    if (index >= monitors_.size() || !monitors_[index].plugged) {
        return ERROR_INVALID_PARAMETER;
    }
    const MonitorState& monitor = monitors_[index];
    const LUID luid = CurrentLuid(monitor.adapter);
    // A path listed before NewAdapterLuids or MoveToAdapter carries the old LUID and is refused,
    // so callers must list the paths again.
    if (request->adapterId.LowPart != luid.LowPart ||
        request->adapterId.HighPart != luid.HighPart) {
        return ERROR_INVALID_PARAMETER;
    }
    if (source && request->size == sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) {
        auto* name = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
        lstrcpynW(name->viewGdiDeviceName, monitor.name.c_str(), CCHDEVICENAME);
        return ERROR_SUCCESS;
    }
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME &&
        request->size == sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME)) {
        auto* target = reinterpret_cast<DISPLAYCONFIG_TARGET_DEVICE_NAME*>(request);
        lstrcpynW(target->monitorDevicePath, monitor.devicePath.c_str(), 128);
        target->flags.edidIdsValid = monitor.edidValid ? 1 : 0;
        target->flags.friendlyNameFromEdid = monitor.edidValid ? 1 : 0;
        // Without a valid EDID the ids and the friendly name stay as the caller left them; only
        // the flags and the device path are written.
        if (monitor.edidValid) {
            target->edidManufactureId = 0x1234;
            target->edidProductCodeId = monitor.edidProduct;
            lstrcpynW(target->monitorFriendlyDeviceName, monitor.edidName.c_str(), 64);
        }
        return ERROR_SUCCESS;
    }
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL &&
        request->size == sizeof(DISPLAYCONFIG_SDR_WHITE_LEVEL)) {
        if (whiteRefused) {
            return ERROR_GEN_FAILURE;
        }
        auto* white = reinterpret_cast<DISPLAYCONFIG_SDR_WHITE_LEVEL*>(request);
        // SDRWhiteLevel counts 1000 for 80 nits, so the default 200 nits gives 2500. Adding 0.5
        // rounds to the nearest: 203 nits is 2537.5 and becomes 2538.
        white->SDRWhiteLevel = static_cast<ULONG>(monitor.whiteNits * 1000.0f / 80.0f + 0.5f);
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
}

bool FakeDisplaySystem::Attach(CaptureContext& ctx, int monitor) {
    platform.createFactory = [this](REFIID riid, void** factory) {
        return CreateFactory(riid, factory);
    };
    platform.displayConfig = DisplayConfig();
    ctx.platform = &platform;
    // The name is set before the search below, which uses it to find the output.
    lstrcpynW(ctx.deviceName, monitors_[monitor].name.c_str(), 32);
    IDXGIAdapter1* adapter = nullptr;
    if (!FindOutputForMonitor(ctx, ctx.deviceName, &adapter)) {
        return false;
    }
    // The capture's device counts as made on the monitor's adapter.
    if (ctx.gpu != nullptr) {
        // The reference from the search moves into ctx.gpu, so the adapter held there before is
        // released first; without a gpu nobody would own the new one, and it is released instead.
        SafeRelease(ctx.gpu->adapter);
        ctx.gpu->adapter = adapter;
    } else {
        SafeRelease(adapter);
    }
    return true;
}
