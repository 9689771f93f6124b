// Temporary files and free names for the image writers: a finished file appears whole under a
// name no other file had, or not at all.
#include "output/ShotFile.h"

#include <cwchar>

namespace {

constexpr unsigned kMaxTempAttempts = 1000;
constexpr unsigned kMaxNameNumber = 10000;

bool IsNameTaken(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// Nothing of that name exists; a name that cannot be looked at counts as taken.
bool IsNameFree(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The folder part of path with its trailing separator; empty for a bare file name.
std::wstring FolderPrefix(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// path itself for number 1, otherwise path with "_<number>" before its ".png".
std::wstring NumberedPath(const std::wstring& path, unsigned number) {
    if (number <= 1) {
        return path;
    }
    return WithSuffixBeforePng(path, L"_" + std::to_wstring(number));
}

} // namespace

std::wstring WithSuffixBeforePng(const std::wstring& path, const std::wstring& suffix) {
    const std::wstring extension = L".png";
    if (path.size() >= extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
        return path.substr(0, path.size() - extension.size()) + suffix + extension;
    }
    return path + suffix;
}

ShotTempFile::~ShotTempFile() {
    Close();
    if (!path_.empty()) {
        DeleteFileW(path_.c_str());
    }
}

HRESULT ShotTempFile::Create(const std::wstring& target) {
    const std::wstring folder = FolderPrefix(target);
    for (unsigned attempt = 1; attempt <= kMaxTempAttempts; ++attempt) {
        wchar_t name[64] = {};
        std::swprintf(name, 64, L"~zuno-%lu-%u.tmp",
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        const std::wstring candidate = folder + name;
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = file;
            path_ = candidate;
            return S_OK;
        }
        // A left-over of an earlier run with the same process id: try the next name.
        const DWORD error = GetLastError();
        if (!IsNameTaken(error)) {
            return HRESULT_FROM_WIN32(error);
        }
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

void ShotTempFile::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
}

HRESULT ShotTempFile::MoveIntoFreeName(const std::wstring& target, const ShotNaming& naming,
                                       std::wstring* finalPath) {
    Close();
    const unsigned lastNumber = naming.exact ? 1 : kMaxNameNumber;
    for (unsigned number = 1; number <= lastNumber; ++number) {
        const std::wstring candidate = NumberedPath(target, number);
        // Checked before the move, which is the step that cannot be undone.
        if (!naming.partnerSuffix.empty() &&
            !IsNameFree(WithSuffixBeforePng(candidate, naming.partnerSuffix))) {
            continue;
        }
        if (MoveFileExW(path_.c_str(), candidate.c_str(), 0) != 0) {
            path_.clear();
            *finalPath = candidate;
            return S_OK;
        }
        const DWORD error = GetLastError();
        if (!IsNameTaken(error)) {
            return HRESULT_FROM_WIN32(error);
        }
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}
