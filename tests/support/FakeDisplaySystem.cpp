// The fake display system: snapshots of the display as DXGI factories, and the display
// configuration's paths and white levels.
#include "support/FakeDisplaySystem.h"

#include "common/ComRelease.h"
#include "capture/CaptureOpening.h"
#include "support/FakeDxgiFactory.h"

namespace {
constexpr UINT32 kTargetIdBase = 100;
} // namespace

FakeDisplaySystem::FakeDisplaySystem() {
    AddMonitor(L"\\\\.\\DISPLAY1", 0);
}

FakeDisplaySystem::~FakeDisplaySystem() {
    for (MonitorState& monitor : monitors_) {
        monitor.model->Release();
    }
}

int FakeDisplaySystem::AddAdapter(bool software) {
    Changed();
    if (software) {
        softwareAdapters_.push_back(adapters_);
    }
    return adapters_++;
}

int FakeDisplaySystem::AddMonitor(const wchar_t* name, int adapter) {
    MonitorState monitor;
    monitor.name = name;
    monitor.adapter = adapter;
    monitor.model = new FakeOutput(name);
    monitors_.push_back(monitor);
    Changed();
    return static_cast<int>(monitors_.size()) - 1;
}

void FakeDisplaySystem::SetMode(int monitor, DXGI_COLOR_SPACE_TYPE colorSpace, float maxLuminance) {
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
    FakeOutput& model = Monitor(monitor);
    lstrcpynW(model.desc.DeviceName, name, 32);
    lstrcpynW(model.desc1.DeviceName, name, 32);
    Changed();
}

void FakeDisplaySystem::NewAdapterLuids() {
    ++luidEpoch_;
    Changed();
}

void FakeDisplaySystem::DuplicateOnlyFrom(int monitor, int adapter) {
    Monitor(monitor).duplicatesOnlyFromAdapter = true;
    Monitor(monitor).duplicatingAdapter = CurrentLuid(adapter);
}

LUID FakeDisplaySystem::CurrentLuid(int adapter) const {
    LUID luid = AdapterLuid(adapter);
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
            output->desc = model.desc;
            output->getDesc1Result = model.getDesc1Result;
            output->desc1 = model.desc1;
            output->DuplicateThrough(monitor.model);
            adapter->AddOutput(output);
        }
        fake->AddAdapter(adapter);
    }
    const HRESULT hr = fake->QueryInterface(riid, factory);
    fake->Release();
    return hr;
}

// One active path per plugged monitor: source id = monitor index, target id = 100 + index.
DisplayConfigApi FakeDisplaySystem::DisplayConfig() {
    DisplayConfigApi api;
    api.getBufferSizes = [this](UINT32, UINT32* pathCount, UINT32* modeCount) {
        UINT32 paths = 0;
        for (const MonitorState& monitor : monitors_) {
            paths += monitor.plugged ? 1 : 0;
        }
        *pathCount = paths;
        *modeCount = 0;
        return static_cast<LONG>(ERROR_SUCCESS);
    };
    api.queryConfig = [this](UINT32, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32*,
                             DISPLAYCONFIG_MODE_INFO*) {
        ++pathListings;
        UINT32 n = 0;
        for (std::size_t i = 0; i < monitors_.size(); ++i) {
            if (!monitors_[i].plugged) {
                continue;
            }
            if (n == *pathCount) {
                return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
            }
            DISPLAYCONFIG_PATH_INFO path = {};
            path.sourceInfo.adapterId = CurrentLuid(monitors_[i].adapter);
            path.sourceInfo.id = static_cast<UINT32>(i);
            path.targetInfo.adapterId = CurrentLuid(monitors_[i].adapter);
            path.targetInfo.id = kTargetIdBase + static_cast<UINT32>(i);
            paths[n++] = path;
        }
        *pathCount = n;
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
    const UINT32 index = source ? request->id : request->id - kTargetIdBase;
    if (index >= monitors_.size() || !monitors_[index].plugged) {
        return ERROR_INVALID_PARAMETER;
    }
    const MonitorState& monitor = monitors_[index];
    const LUID luid = CurrentLuid(monitor.adapter);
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
        const std::wstring path = L"\\\\?\\DISPLAY#FAKE" + std::to_wstring(index);
        lstrcpynW(target->monitorDevicePath, path.c_str(), 128);
        return ERROR_SUCCESS;
    }
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL &&
        request->size == sizeof(DISPLAYCONFIG_SDR_WHITE_LEVEL)) {
        if (whiteRefused) {
            return ERROR_GEN_FAILURE;
        }
        auto* white = reinterpret_cast<DISPLAYCONFIG_SDR_WHITE_LEVEL*>(request);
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
    lstrcpynW(ctx.deviceName, monitors_[monitor].name.c_str(), 32);
    IDXGIAdapter1* adapter = nullptr;
    if (!FindOutputForMonitor(ctx, ctx.deviceName, &adapter)) {
        return false;
    }
    // The capture's device counts as made on the monitor's adapter.
    if (ctx.gpu != nullptr) {
        SafeRelease(ctx.gpu->adapter);
        ctx.gpu->adapter = adapter;
    } else {
        SafeRelease(adapter);
    }
    return true;
}
