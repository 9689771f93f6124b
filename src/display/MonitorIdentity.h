// What names a monitor across a renumbering of the GDI names: its display path's target, the
// monitor's device path, and its EDID name and signal size, read from the display configuration.
#pragma once

#include <windows.h>

#include <vector>

#include "display/DisplayConfig.h"

struct MonitorIdentity {
    // The target of the monitor's path; the adapter's LUID changes with a driver update.
    LUID adapterId = {};
    UINT32 targetId = 0;
    // \\?\DISPLAY#... of the monitor itself; empty when the system gave none. It changes when the
    // monitor is moved to another connector.
    wchar_t devicePath[128] = {};
    // What the monitor's EDID says, when the system read it: its name and product codes.
    wchar_t edidName[64] = {};
    UINT16 edidManufacturer = 0;
    UINT16 edidProduct = 0;
    bool edidKnown = false;
    // The active size of the path's signal; 0 x 0 when the configuration gave no target mode.
    UINT32 width = 0;
    UINT32 height = 0;
    bool found = false; // false when no active path carried the name
};

// The identity of the monitor whose path's source is named deviceName; found false when no
// path carries the name or the configuration cannot be read.
MonitorIdentity ReadMonitorIdentity(const wchar_t* deviceName, const DisplayConfigApi& api);

// Which of candidates is the monitor of known: the one with the same device path; when none has
// it (the monitor moved to another connector), the one on the same adapter LUID and target id
// whose EDID does not say it is another monitor; else the one with the same EDID name, product
// codes and signal size. -1 when none matches, or more than one at the first kind that matches
// any; identities not found never match.
int FindSameMonitor(const MonitorIdentity& known, const std::vector<MonitorIdentity>& candidates);

// The GDI name the monitor of identity has now, into name (32 units, terminated): the active
// path whose target FindSameMonitor picks. identity follows the path found. False, with name
// untouched, when no active path is that monitor's alone.
bool CurrentNameOf(MonitorIdentity& identity, const DisplayConfigApi& api, wchar_t (&name)[32]);
