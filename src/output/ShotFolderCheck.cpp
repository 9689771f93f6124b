// Checking a chosen shot folder at start-up, so that a hopeless one is named before any shot.
#include "output/ShotFolderCheck.h"

#include <windows.h>

#include <array>
#include <cwchar>
#include <string_view>

#include "common/LogLine.h"
#include "output/OutputMessages.h"
#include "output/ShotName.h"

namespace {

// Characters Windows refuses in a file or folder name (the separators aside).
constexpr std::wstring_view kRefused = L"<>:\"|?*";

wchar_t Upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool IsDriveRoot(std::wstring_view path) {
    return path.size() >= 3 &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
           path[1] == L':' && path[2] == L'\\';
}

// One name between separators.
bool IsRefusedName(std::wstring_view name) {
    for (const wchar_t c : name) {
        if (c < 32 || kRefused.find(c) != std::wstring_view::npos) {
            return true;
        }
    }
    return IsReservedDeviceName(std::wstring(name));
}

// INVALID_FILE_ATTRIBUTES, with the reason in *error, when nothing is there or it cannot be read.
DWORD AttributesOf(const std::wstring& path, DWORD* error) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    *error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    return attributes;
}

} // namespace

bool IsReservedDeviceName(const std::wstring& name) {
    // The part before the first dot, without trailing spaces, is what Windows compares.
    std::wstring_view stem = name;
    stem = stem.substr(0, stem.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') {
        stem.remove_suffix(1);
    }
    static constexpr std::array<std::wstring_view, 4> kPlain = {L"CON", L"PRN", L"AUX", L"NUL"};
    std::wstring upper;
    for (const wchar_t c : stem) {
        upper.push_back(Upper(c));
    }
    for (const std::wstring_view plain : kPlain) {
        if (upper == plain) {
            return true;
        }
    }
    return upper.size() == 4 && (upper.rfind(L"COM", 0) == 0 || upper.rfind(L"LPT", 0) == 0) &&
           upper[3] >= L'1' && upper[3] <= L'9';
}

ShotFolderProblem CheckShotFolder(const std::wstring& folder) {
    std::wstring_view path = folder;
    // A device path: GetFullPathName turns a bare "CON" into "\\.\CON".
    if (path.rfind(L"\\\\.\\", 0) == 0) {
        return ShotFolderProblem::RefusedName;
    }
    std::size_t rootLength = 0;
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        path.remove_prefix(8);
    } else if (path.rfind(L"\\\\?\\", 0) == 0) {
        path.remove_prefix(4);
    } else if (path.rfind(L"\\\\", 0) == 0) {
        path.remove_prefix(2);
    }
    if (IsDriveRoot(path)) {
        const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
            return ShotFolderProblem::NoDrive;
        }
        rootLength = 3;
    } else {
        // \\server\share: both are names, but whether they exist is the network's to say.
        const std::size_t server = path.find(L'\\');
        const std::size_t share =
            server == std::wstring_view::npos ? server : path.find(L'\\', server + 1);
        rootLength = share == std::wstring_view::npos ? path.size() : share + 1;
    }
    for (std::size_t start = rootLength; start < path.size();) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) {
            end = path.size();
        }
        if (IsRefusedName(path.substr(start, end - start))) {
            return ShotFolderProblem::RefusedName;
        }
        start = end + 1;
    }

    // The nearest part that exists must be a folder; what is missing below it gets made.
    std::wstring current = folder;
    for (;;) {
        DWORD error = ERROR_SUCCESS;
        const DWORD attributes = AttributesOf(current, &error);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ShotFolderProblem::None
                                                                : ShotFolderProblem::NotAFolder;
        }
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return ShotFolderProblem::None; // not to be judged from here; the shot will say
        }
        const std::size_t slash = current.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash + 1 <= folder.size() - path.size() + rootLength) {
            return ShotFolderProblem::None;
        }
        current.resize(slash);
    }
}

bool MakeShotFolder(const std::wstring& chosen, std::wstring* folder) {
    *folder = GetShotFolder(chosen);
    const DWORD attributes = GetFileAttributesW(folder->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    // Once more for the reason: the last level's own refusal says the most (a file already there,
    // no right to write, the level above missing).
    if (CreateDirectoryW(folder->c_str(), nullptr) != 0) {
        return true;
    }
    const DWORD error = GetLastError();
    LogLine(MSG_SHOT_FOLDER_FAILED, ShotPathToUtf8(*folder).c_str(),
            static_cast<unsigned>(HRESULT_FROM_WIN32(error)));
    return false;
}
