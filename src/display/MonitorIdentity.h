// What names a monitor across a renumbering of the GDI names: its display path's target and the
// monitor's device path, read from the display configuration.
#pragma once

#include <windows.h>

#include "display/DisplayConfig.h"

struct MonitorIdentity {
    // The target of the monitor's path; the adapter's LUID changes with a driver update.
    LUID adapterId = {};
    UINT32 targetId = 0;
    // \\?\DISPLAY#... of the monitor itself; empty when the system gave none.
    wchar_t devicePath[128] = {};
    bool found = false; // false when no active path carried the name
};

// The identity of the monitor whose path's source is named deviceName; found false when no
// path carries the name or the configuration cannot be read.
MonitorIdentity ReadMonitorIdentity(const wchar_t* deviceName, const DisplayConfigApi& api);

// The GDI name the monitor of identity has now, into name (32 units, terminated): the path
// whose target has the same device path, else (no device path on either side) the same LUID and
// target id. identity follows the path found. False, with name untouched, when no active path
// is that monitor's.
bool CurrentNameOf(MonitorIdentity& identity, const DisplayConfigApi& api, wchar_t (&name)[32]);
