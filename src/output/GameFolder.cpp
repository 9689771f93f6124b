// Naming the per-program subfolder from the foreground window's process.
#include "output/GameFolder.h"

#include <cwctype>
#include <vector>

#include "common/ScopeExit.h"
#include "output/ShotFolderCheck.h"
#include "output/ShotName.h"

namespace {

// As long as the title part of a shot's name.
constexpr std::size_t kGameNameLength = 40;

// Room for a shot's file name after the folder, as ResolveShotFolder keeps it.
constexpr std::size_t kShotNameRoom = 96;

bool EndsWithExe(const std::wstring& name) {
    if (name.size() < 4) {
        return false;
    }
    const std::wstring tail = name.substr(name.size() - 4);
    return tail[0] == L'.' && std::towlower(tail[1]) == L'e' && std::towlower(tail[2]) == L'x' &&
           std::towlower(tail[3]) == L'e';
}

} // namespace

std::wstring GameFolderName(const std::wstring& programPath, const std::wstring& title) {
    std::wstring source = title;
    if (!programPath.empty()) {
        const std::size_t slash = programPath.find_last_of(L"\\/");
        source = slash == std::wstring::npos ? programPath : programPath.substr(slash + 1);
        if (EndsWithExe(source)) {
            source.resize(source.size() - 4);
        }
    }
    std::wstring name = SanitizeTitle(source, kGameNameLength);
    // Windows drops trailing dots from folder names; what stays must still be a name.
    while (!name.empty() && name.back() == L'.') {
        name.pop_back();
    }
    if (name.empty()) {
        name = L"shot";
    }
    if (IsReservedDeviceName(name)) {
        name.push_back(L'_');
    }
    return name;
}

std::wstring ProgramPathOf(HWND window) {
    if (window == nullptr) {
        return {};
    }
    DWORD processId = 0;
    if (GetWindowThreadProcessId(window, &processId) == 0 || processId == 0) {
        return {};
    }
    // The limited right is what a game running elevated or protected still grants.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) {
        return {};
    }
    const ScopeExit close([process] { CloseHandle(process); });
    std::vector<wchar_t> buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size) != 0) {
            return std::wstring(buffer.data(), size);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return {};
        }
        buffer.assign(buffer.size() * 4, L'\0');
    }
    return {};
}

std::wstring GameShotFolder(const std::wstring& chosen) {
    const HWND window = GetForegroundWindow();
    std::wstring title;
    if (window != nullptr) {
        wchar_t text[256] = {};
        (void)GetWindowTextW(window, text, 256);
        title = text;
    }
    const std::wstring folder =
        ShotFolderPath(chosen) + L"\\" + GameFolderName(ProgramPathOf(window), title);
    // The program's name may take the shot's path past MAX_PATH, where only the "\\?\" form
    // works; a folder short enough stays as it is, relative or not.
    return folder.size() + kShotNameRoom < MAX_PATH ? folder : ResolveShotFolder(folder);
}

std::vector<std::wstring> ShotSubfolders(const std::wstring& folder) {
    std::vector<std::wstring> folders;
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchLimitToDirectories, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return folders;
    }
    do {
        const std::wstring name = found.cFileName;
        // Only real folders: a link could lead anywhere.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && name != L"." &&
            name != L"..") {
            folders.push_back(folder + L"\\" + name);
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
    return folders;
}
