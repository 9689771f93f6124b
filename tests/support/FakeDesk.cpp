// The pretend desk: plain functions for MonitorApi that answer from the one live FakeDesk.
#include "support/FakeDesk.h"

namespace {

// Gives plain functions a desk to answer from: the FakeDesk constructor stores itself in gDesk,
// the destructor clears it, and the functions read it unchecked, so they may run only while a desk
// lives. A foreground query yields one fixed window, which leads to a handle and then to a name;
// the cursor takes the same way through a point. Handles are index + 1, so that monitor 0 does not
// get a null handle.
FakeDesk* gDesk = nullptr;

HWND FakeWindow() {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x4711));
}

// Monitor i sits at x = 10000 * i; the cursor at its monitor's origin.
POINT Origin(int index) {
    return POINT{10000 * index, 0};
}

HWND WINAPI ForegroundWindow() {
    // Runs before the queue is read, so the callback can still change what this very call answers;
    // counting afterwards makes the first call pass 0.
    if (gDesk->onForegroundQuery) {
        gDesk->onForegroundQuery(gDesk->foregroundCalls);
    }
    ++gDesk->foregroundCalls;
    if (!gDesk->foregrounds.empty()) {
        gDesk->foreground = gDesk->foregrounds.front();
        gDesk->foregrounds.pop_front();
    }
    return gDesk->foreground >= 0 ? FakeWindow() : nullptr;
}

HMONITOR WINAPI FromWindow(HWND window, DWORD flags) {
    ++gDesk->windowQueries;
    gDesk->lastWindowFlags = flags;
    if (window != FakeWindow() || gDesk->foreground < 0) {
        return nullptr;
    }
    return FakeDesk::Handle(gDesk->foreground);
}

BOOL WINAPI CursorPos(LPPOINT point) {
    if (!gDesk->cursors.empty()) {
        gDesk->cursor = gDesk->cursors.front();
        gDesk->cursors.pop_front();
    }
    *point = Origin(gDesk->cursor);
    return TRUE;
}

HMONITOR WINAPI FromPoint(POINT point, DWORD) {
    ++gDesk->cursorQueries;
    const int index = point.x / 10000;
    if (point.y != 0 || index < 0 || index >= static_cast<int>(gDesk->names.size())) {
        return nullptr;
    }
    return FakeDesk::Handle(index);
}

BOOL WINAPI MonitorInfo(HMONITOR monitor, LPMONITORINFO info) {
    const INT_PTR index = reinterpret_cast<INT_PTR>(monitor) - 1;
    // The EX size is required because szDevice lies past the end of a plain MONITORINFO. A null
    // handle gives index -1 and fails here too.
    if (gDesk->infoFails || info == nullptr || info->cbSize != sizeof(MONITORINFOEXW) ||
        index < 0 || index >= static_cast<INT_PTR>(gDesk->names.size())) {
        return FALSE;
    }
    auto* ex = reinterpret_cast<MONITORINFOEXW*>(info);
    const std::wstring& name = gDesk->names[static_cast<std::size_t>(index)];
    lstrcpynW(ex->szDevice, name.c_str(), CCHDEVICENAME);
    return TRUE;
}

} // namespace

FakeDesk::FakeDesk() {
    gDesk = this;
}

FakeDesk::~FakeDesk() {
    gDesk = nullptr;
}

int FakeDesk::AddMonitor(const wchar_t* name) {
    names.emplace_back(name);
    return static_cast<int>(names.size()) - 1;
}

HMONITOR FakeDesk::Handle(int index) {
    return reinterpret_cast<HMONITOR>(static_cast<INT_PTR>(index + 1));
}

MonitorApi FakeDesk::Api() const {
    MonitorApi api;
    api.getForegroundWindow = ForegroundWindow;
    api.monitorFromWindow = FromWindow;
    api.getCursorPos = CursorPos;
    api.monitorFromPoint = FromPoint;
    api.getMonitorInfo = MonitorInfo;
    return api;
}
