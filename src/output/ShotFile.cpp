// Temporary files and free names for the image writers: a finished file appears whole under a
// name no other file had, or not at all.
#include "output/ShotFile.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <utility>
#include <vector>

#include "common/ScopeExit.h"

namespace {

// The folder part of path, without its trailing separator; empty for a bare file name.
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

constexpr unsigned kMaxTempAttempts = 1000;
constexpr unsigned kMaxNameNumber = 10000;

std::atomic<bool> writesAbandoned{false};
std::function<void()> continueHook;
std::function<BOOL(HANDLE)> flushCall;
thread_local ShotNamingTurn* currentTurn = nullptr;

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

// The pid of a name of the form "~zuno-<pid>-<n>.tmp" (decimal digits only, no sign, no
// leading zero in either number); 0 for any other name.
DWORD TempFilePid(const std::wstring& name) {
    const std::wstring head = L"~zuno-";
    const std::wstring tail = L".tmp";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return 0;
    }
    const std::wstring middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const std::size_t dash = middle.find(L'-');
    if (dash == std::wstring::npos || middle.find(L'-', dash + 1) != std::wstring::npos) {
        return 0;
    }
    const auto isNumber = [](const std::wstring& text) {
        if (text.empty() || text.size() > 10 || text[0] == L'0') {
            return false;
        }
        for (const wchar_t c : text) {
            if (c < L'0' || c > L'9') {
                return false;
            }
        }
        return true;
    };
    const std::wstring pid = middle.substr(0, dash);
    if (!isNumber(pid) || !isNumber(middle.substr(dash + 1))) {
        return 0;
    }
    const unsigned long long value = std::wcstoull(pid.c_str(), nullptr, 10);
    return value > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(value);
}

// True when pid is a running process whose image is called zuno.exe.
bool IsRunningZuno(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
    wchar_t image[1024] = {};
    DWORD size = 1024;
    const bool named = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
    CloseHandle(process);
    if (!running || !named) {
        return false;
    }
    std::wstring file(image, size);
    const std::size_t slash = file.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        file.erase(0, slash + 1);
    }
    for (wchar_t& c : file) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return file == L"zuno.exe";
}

// The full form of path: a rename through a handle takes a full path, not one relative to the
// file's folder.
std::wstring FullPath(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return full;
}

// Renames the open file to target, never replacing a file of that name.
DWORD RenameOpenFile(HANDLE file, const std::wstring& target) {
    const std::wstring full = FullPath(target);
    const std::size_t nameBytes = full.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // All zero: ReplaceIfExists is FALSE and there is no root folder.
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, full.data(), nameBytes);
    if (SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) !=
        0) {
        return ERROR_SUCCESS;
    }
    return GetLastError();
}

// Sets or clears the deletion of the open file at its last close.
bool MarkForDeletion(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = deleteIt ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Deletes the file at path when it can be opened for deletion with no one else holding it.
bool DeleteIfUnheld(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    const bool marked = SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                                   sizeof disposition) != 0;
    CloseHandle(file);
    return marked;
}

} // namespace

bool SameFileName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring FirstFreeShotName(const std::wstring& target, const std::wstring& partnerSuffix,
                               const std::vector<std::wstring>& claimed) {
    for (unsigned number = 1; number <= kMaxNameNumber; ++number) {
        const std::wstring candidate = NumberedPath(target, number);
        bool taken = !IsNameFree(candidate) ||
                     (!partnerSuffix.empty() && !IsNameFree(PartnerPath(candidate, partnerSuffix)));
        for (const std::wstring& other : claimed) {
            taken = taken || SameFileName(other, candidate);
        }
        if (!taken) {
            return candidate;
        }
    }
    return target;
}

void AbandonShotWrites() {
    writesAbandoned.store(true);
}

bool ContinueShotWrite() {
    if (continueHook) {
        continueHook();
    }
    return !writesAbandoned.load();
}

bool ShotWritesAbandoned() {
    return writesAbandoned.load();
}

void ResumeShotWritesForTesting(std::function<void()> hook) {
    continueHook = std::move(hook);
    writesAbandoned.store(false);
}

void SetShotFlushForTesting(std::function<BOOL(HANDLE file)> flush) {
    flushCall = std::move(flush);
}

int RemoveStaleShotTemps(const std::wstring& folder) {
    const std::wstring prefix = folder.empty() ? std::wstring() : folder + L"\\";
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW((prefix + L"~zuno-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const DWORD self = GetCurrentProcessId();
    int removed = 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        const DWORD pid = TempFilePid(found.cFileName);
        if (pid == 0 || (pid != self && IsRunningZuno(pid))) {
            continue;
        }
        // A process list cannot see another user's copy, a renamed exe or another PC: the
        // open handle of a live write can.
        if (DeleteIfUnheld(prefix + found.cFileName)) {
            ++removed;
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
    return removed;
}

namespace {

bool EndsWith(const std::wstring& text, const wchar_t* end) {
    const std::size_t size = std::wcslen(end);
    return text.size() >= size && text.compare(text.size() - size, size, end) == 0;
}

} // namespace

std::wstring WithSuffixBeforePng(const std::wstring& path, const std::wstring& suffix) {
    for (const wchar_t* extension : {L".png", L".jpg"}) {
        if (EndsWith(path, extension)) {
            const std::size_t stem = path.size() - std::wcslen(extension);
            return path.substr(0, stem) + suffix + extension;
        }
    }
    return path + suffix;
}

std::wstring PartnerPath(const std::wstring& path, const std::wstring& suffix) {
    std::wstring partner = WithSuffixBeforePng(path, suffix);
    if (EndsWith(partner, L".jpg")) {
        partner.replace(partner.size() - 4, 4, L".png");
    }
    return partner;
}

ShotTempFile::~ShotTempFile() {
    (void)Close();
    if (!path_.empty()) {
        DeleteFileW(path_.c_str());
    }
}

HRESULT ShotTempFile::Create(const std::wstring& target) {
    if (!ContinueShotWrite()) {
        return E_ABORT;
    }
    const std::wstring folder = FolderPrefix(target);
    for (unsigned attempt = 1; attempt <= kMaxTempAttempts; ++attempt) {
        wchar_t name[64] = {};
        std::swprintf(name, 64, L"~zuno-%lu-%u.tmp",
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        const std::wstring candidate = folder + name;
        // No sharing at all: neither a clean-up nor anything else can open it while it is ours.
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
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

HRESULT ShotTempFile::Flush() {
    if (!ContinueShotWrite()) {
        return E_ABORT;
    }
    if (handle_ == INVALID_HANDLE_VALUE) {
        return S_OK;
    }
    // A file system that takes no mark still gets its flush, only without this safeguard.
    const bool marked = MarkForDeletion(handle_, true);
    const BOOL flushed = flushCall ? flushCall(handle_) : FlushFileBuffers(handle_);
    const DWORD error = flushed != 0 ? ERROR_SUCCESS : GetLastError();
    if (marked && !MarkForDeletion(handle_, false)) {
        // Still marked, the file would vanish at its close: the write fails instead.
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT ShotTempFile::Close() {
    if (handle_ == INVALID_HANDLE_VALUE) {
        return S_OK;
    }
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != 0 ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT ShotTempFile::Reopen() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        return S_OK;
    }
    if (path_.empty()) {
        return E_UNEXPECTED;
    }
    handle_ = CreateFileW(path_.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    return handle_ != INVALID_HANDLE_VALUE ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT ShotTempFile::MoveIntoFreeName(const std::wstring& target, const ShotNaming& naming,
                                       std::wstring* finalPath) {
    if (!ContinueShotWrite()) {
        return E_ABORT;
    }
    // Held from here to the rename, however long the naming turn takes.
    const HRESULT opened = Reopen();
    if (FAILED(opened)) {
        return opened;
    }
    // Shots written side by side would otherwise number themselves in the order their writes
    // end, not in the order they were taken.
    ShotNamingTurn* turn = naming.exact ? nullptr : ShotNamingTurn::Current();
    if (turn != nullptr) {
        turn->Begin();
    }
    ScopeExit endTurn([turn] {
        if (turn != nullptr) {
            turn->End();
        }
    });
    // The turn may have waited for an abandonment.
    if (!ContinueShotWrite()) {
        return E_ABORT;
    }
    const unsigned lastNumber = naming.exact ? 1 : kMaxNameNumber;
    for (unsigned number = 1; number <= lastNumber; ++number) {
        const std::wstring candidate = NumberedPath(target, number);
        // Checked before the move, which is the step that cannot be undone.
        if (!naming.partnerSuffix.empty() &&
            !IsNameFree(PartnerPath(candidate, naming.partnerSuffix))) {
            continue;
        }
        const DWORD error = RenameOpenFile(handle_, candidate);
        if (error == ERROR_SUCCESS) {
            path_.clear();
            (void)Close();
            *finalPath = candidate;
            return S_OK;
        }
        if (!IsNameTaken(error)) {
            return HRESULT_FROM_WIN32(error);
        }
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

ShotNamingTurn::ShotNamingTurn(std::function<void()> before, std::function<void()> after)
    : before_(std::move(before)), after_(std::move(after)), outer_(currentTurn) {
    currentTurn = this;
}

ShotNamingTurn::~ShotNamingTurn() {
    End();
    currentTurn = outer_;
}

ShotNamingTurn* ShotNamingTurn::Current() {
    return currentTurn;
}

void ShotNamingTurn::Begin() {
    if (begun_ || ended_) {
        return;
    }
    begun_ = true;
    if (before_) {
        before_();
    }
}

void ShotNamingTurn::End() {
    if (ended_) {
        return;
    }
    ended_ = true;
    if (after_) {
        after_();
    }
}

HRESULT WriteShotBytes(HANDLE file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk =
            static_cast<DWORD>(size < (std::size_t(1) << 30) ? size : std::size_t(1) << 30);
        if (WriteFile(file, data, chunk, &written, nullptr) == 0) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        if (written == 0) {
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        }
        data += written;
        size -= written;
    }
    return S_OK;
}

HRESULT CheckShotTargetFolder(const std::wstring& path) {
    const std::wstring folder = FolderOf(path);
    if (folder.empty()) {
        return S_OK;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    }
    return S_OK;
}
