// Whether a folder chosen for the shots can hold them: judged at start-up, and made at each shot.
#pragma once

#include <string>

enum class ShotFolderProblem {
    None,
    NotAFolder,  // the path, or a folder above it, is an existing file
    NoDrive,     // the drive letter names no drive
    RefusedName, // a part holds a character Windows refuses in names, or is a device name (CON)
};

// folder as ResolveShotFolder gives it (absolute, perhaps in the "\\?\" form). Missing folders are
// no problem: the first shot makes them. What only an attempt can show (no right to write there)
// is left to the shot.
ShotFolderProblem CheckShotFolder(const std::wstring& folder);

// True for a name Windows takes as a device wherever it stands: CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9 in any letter case, also with an extension ("nul.txt") or trailing spaces.
bool IsReservedDeviceName(const std::wstring& name);

// GetShotFolder(chosen) into *folder, and whether it is a folder now; when it is not (a file in
// the way, no right to make it, a drive gone since start-up) one line names it and the system's
// reason, and the shot must not go on.
bool MakeShotFolder(const std::wstring& chosen, std::wstring* folder);
