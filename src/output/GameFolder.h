// --by-game: the subfolder of the shot folder named after the program of the window in front.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The folder name for a window of the program at programPath with title: the program's file name
// without ".exe", cleaned as titles are for file names; the title's name when programPath is
// empty; a device name (CON) gets a "_" after it, and trailing dots go.
std::wstring GameFolderName(const std::wstring& programPath, const std::wstring& title);

// The full path of window's program; empty when no window is given or it cannot be read.
std::wstring ProgramPathOf(HWND window);

// The folders directly inside folder (the programs' folders of earlier --by-game runs); none
// when it cannot be read.
std::vector<std::wstring> ShotSubfolders(const std::wstring& folder);

// The shot folder of chosen (as ShotFolderPath gives it) with the subfolder of the window in
// front; nothing is created.
std::wstring GameShotFolder(const std::wstring& chosen);
