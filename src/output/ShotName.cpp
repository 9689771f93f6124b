// Shot folder below the user's profile, and file names made from the foreground window's title.
#include "output/ShotName.h"

#include <cwchar>
#include <string_view>
#include <vector>

#include "output/ShotFile.h"

namespace {

// Characters that Windows does not allow in a file name.
constexpr std::wstring_view kForbidden = L"\\/:*?\"<>|";

constexpr std::size_t kTitleFragmentLength = 40;

bool fixedTimeSet = false;
SYSTEMTIME fixedTime = {};

// USERPROFILE in full; empty when it is unset or empty. A value that does not fit the first
// buffer is read again at the size the call asked for, so a long profile path is never cut.
std::wstring ReadProfileFolder() {
    std::vector<wchar_t> buffer(260, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buffer.data(),
                                                static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            return std::wstring(buffer.data(), n);
        }
        // Too small: n is the size needed, terminator included.
        buffer.assign(n, L'\0');
    }
}

// Room for a shot's file name after the folder: the name itself (at most 68 units), a number,
// "_PQ" and the separator, or the temporary name, whichever is longer.
constexpr std::size_t kShotNameRoom = 96;

// Creates folder and every missing folder above it; what cannot be made shows when the file is
// opened.
void CreateFolderChain(const std::wstring& folder) {
    std::vector<std::wstring> missing;
    std::wstring current = folder;
    for (;;) {
        if (CreateDirectoryW(current.c_str(), nullptr) != 0 ||
            GetLastError() != ERROR_PATH_NOT_FOUND) {
            break; // made, already there, or not to be made
        }
        missing.push_back(current);
        const std::size_t slash = current.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash == 0) {
            return;
        }
        current.resize(slash);
    }
    // Nearest the root first, down to folder itself.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        (void)CreateDirectoryW(it->c_str(), nullptr);
    }
}

} // namespace

std::wstring ShotFolderPath(const std::wstring& chosen) {
    if (!chosen.empty()) {
        return chosen;
    }
    const std::wstring profile = ReadProfileFolder();
    return profile.empty() ? std::wstring(L".") : profile + L"\\Pictures\\ZUNO";
}

std::wstring GetShotFolder(const std::wstring& chosen) {
    if (chosen.empty()) {
        return GetShotFolder();
    }
    CreateFolderChain(chosen);
    return chosen;
}

std::wstring ResolveShotFolder(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    std::vector<wchar_t> buffer(MAX_PATH, L'\0');
    DWORD n = 0;
    for (;;) {
        n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                             nullptr);
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            break;
        }
        buffer.assign(n, L'\0'); // n is the size needed, terminator included
    }
    std::wstring full(buffer.data(), n);
    while (full.size() > 1 && full.back() == L'\\') {
        full.pop_back();
    }
    if (full.size() + kShotNameRoom < MAX_PATH || full.rfind(L"\\\\?\\", 0) == 0) {
        return full;
    }
    // Beyond MAX_PATH only the extended form works where long paths are not enabled.
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::wstring GetShotFolder() {
    const std::wstring folder = ShotFolderPath({});
    if (folder == L".") {
        return folder;
    }
    // Pictures, then ZUNO below it. Existing folders are the usual case; one that cannot be made
    // shows when the file is opened.
    (void)CreateDirectoryW(folder.substr(0, folder.find_last_of(L'\\')).c_str(), nullptr);
    (void)CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring SanitizeTitle(const std::wstring& title, std::size_t maxLength) {
    std::wstring fragment;
    for (const wchar_t c : title) {
        // The limit counts what was kept, so dropped characters do not use it up.
        if (fragment.size() >= maxLength) {
            break;
        }
        if (c < 32 || kForbidden.find(c) != std::wstring_view::npos) {
            continue;
        }
        fragment.push_back(c == L' ' ? L'_' : c);
    }
    if (fragment.empty()) {
        fragment = L"shot";
    }
    return fragment;
}

std::wstring BuildShotFileName(const SYSTEMTIME& time, ColorMode mode, bool raw) {
    const wchar_t* tag = mode == ColorMode::Sdr ? L"SDR" : L"HDR";
    const wchar_t* rawMark = raw ? L"_raw" : L"";

    std::wstring fragment = L"shot";
    HWND window = GetForegroundWindow();
    if (window != nullptr) {
        // A failed read leaves the buffer empty, which becomes "shot".
        wchar_t title[256] = {};
        (void)GetWindowTextW(window, title, 256);
        fragment = SanitizeTitle(title, kTitleFragmentLength);
    }

    // At most 68 code units, so the buffer always holds the whole name.
    wchar_t name[160] = {};
    std::swprintf(name, 160, L"%ls_%04d%02d%02d_%02d%02d%02d_%ls%ls.png", fragment.c_str(),
                  static_cast<int>(time.wYear), static_cast<int>(time.wMonth),
                  static_cast<int>(time.wDay), static_cast<int>(time.wHour),
                  static_cast<int>(time.wMinute), static_cast<int>(time.wSecond), tag, rawMark);
    return name;
}

SYSTEMTIME ShotTime() {
    if (fixedTimeSet) {
        return fixedTime;
    }
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    return now;
}

void SetShotTimeForTesting(const SYSTEMTIME* time) {
    fixedTimeSet = time != nullptr;
    fixedTime = time != nullptr ? *time : SYSTEMTIME{};
}

std::wstring AsJpegName(const std::wstring& pngName) {
    const std::wstring png = L".png";
    if (pngName.size() >= png.size() &&
        pngName.compare(pngName.size() - png.size(), png.size(), png) == 0) {
        return pngName.substr(0, pngName.size() - png.size()) + L".jpg";
    }
    return pngName + L".jpg";
}

std::wstring HdrOriginalPath(const std::wstring& sdrPath) {
    return PartnerPath(sdrPath, kHdrOriginalSuffix);
}

std::string ShotPathToUtf8(const std::wstring& path) {
    if (path.empty()) {
        return {};
    }
    const int size = static_cast<int>(path.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}
