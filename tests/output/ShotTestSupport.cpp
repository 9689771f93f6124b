// Test helpers of the output tests.
#include "ShotTestSupport.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>

#include "common/ComRelease.h"

namespace {

// Works depth first, because RemoveDirectoryW removes only an empty directory. Failures are not
// reported: an entry that cannot be deleted stays behind, together with the folders above it.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring child = path + L"\\" + name;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(child);
            } else {
                // DeleteFileW refuses a file marked read-only, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &entry) != 0);
        // Closed before the removal below, since an open search handle can keep the directory from
        // going away.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

// PNG stores its integers with the most significant byte first, so the bytes 00 00 1E 00 give
// 0x1E00 = 7680.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

} // namespace

TempFolder::TempFolder() {
    // The process id in the name keeps test programs running at the same time apart; the counter
    // does so for folders within one process.
    static unsigned counter = 0;
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    for (;;) {
        std::wstring candidate = std::wstring(base) + L"zuno-output-" +
                                 std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(++counter);
        if (CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
            path_ = candidate;
            return;
        }
        // A name that is already taken leads to the next number. Any other error would repeat
        // forever, so the loop ends with path_ empty, which tells the destructor that there is
        // nothing to remove.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return;
        }
    }
}

TempFolder::~TempFolder() {
    // With an empty path RemoveTree would search "\*", the root of the current drive, and delete
    // from there.
    if (!path_.empty()) {
        RemoveTree(path_);
    }
}

ScopedProfile::ScopedProfile(const std::optional<std::wstring>& value) {
    // Without a buffer the call returns the size needed, including the terminating null. For a
    // missing variable it returns 0, and saved_ then stays nullopt so that the destructor removes
    // the variable again.
    const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (n != 0) {
        std::wstring old(n, L'\0');
        const DWORD got = GetEnvironmentVariableW(L"USERPROFILE", old.data(), n);
        old.resize(got);
        saved_ = old;
    }
    SetEnvironmentVariableW(L"USERPROFILE", value ? value->c_str() : nullptr);
}

ScopedProfile::~ScopedProfile() {
    SetEnvironmentVariableW(L"USERPROFILE", saved_ ? saved_->c_str() : nullptr);
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::wstring& folder) {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    saved_.resize(n);
    // The call fills the buffer before resize runs and returns the length without the null, which
    // trims the string to the path itself.
    saved_.resize(GetCurrentDirectoryW(n, saved_.data()));
    SetCurrentDirectoryW(folder.c_str());
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    // Windows does not remove a directory that is a process's current one. When folder lies inside
    // a TempFolder, this object must therefore be destroyed first, that is, declared after it.
    SetCurrentDirectoryW(saved_.c_str());
}

Foreground ShowForegroundWindow(const std::wstring& title) {
    static HWND window = nullptr;
    if (window == nullptr) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZunoOutputTestWindow";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 64, 64, nullptr, nullptr, wc.hInstance, nullptr);
        if (window == nullptr) {
            return Foreground::Failed;
        }
    }
    SetWindowTextW(window, title.c_str());
    SetForegroundWindow(window);
    MSG msg;
    // Handles the messages already queued for this thread without blocking when there are none.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
        DispatchMessageW(&msg);
    }
    wchar_t shown[512] = {};
    GetWindowTextW(window, shown, 512);
    // Checked before the foreground, so Refused means the window exists with the right title. The
    // buffer holds 511 characters and the null, so a longer title ends as Failed.
    if (title != shown) {
        return Foreground::Failed;
    }
    return GetForegroundWindow() == window ? Foreground::Shown : Foreground::Refused;
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    // A folder that cannot be searched gives the same empty list as an empty folder.
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &entry) != 0);
    FindClose(find);
    // The search order depends on the file system; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would make a missing
    // path look like a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty()) {
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    }
    // Keeps only what was read; after a failed read the count is 0 and the result is empty, as for
    // a file that could not be opened.
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

std::vector<std::uint8_t> DecodeWithWic(const std::wstring& path, UINT* width, UINT* height) {
    ComTemp<IWICImagingFactory> factory;
    ComTemp<IWICBitmapDecoder> decoder;
    ComTemp<IWICBitmapFrameDecode> frame;
    ComTemp<IWICFormatConverter> converter;
    // The chain stops at the first failure, so each step can rely on the interface obtained by the
    // one before.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, factory.putVoid())) ||
        FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) ||
        FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(width, height))) {
        return {};
    }
    // Four bytes per pixel without row padding; widening the first factor keeps the product out of
    // 32-bit arithmetic.
    std::vector<std::uint8_t> bgra(std::size_t(*width) * *height * 4);
    if (FAILED(converter->CopyPixels(nullptr, *width * 4, static_cast<UINT>(bgra.size()),
                                     bgra.data()))) {
        return {};
    }
    return bgra;
}

DecodedPng DecodePng(const std::wstring& path) {
    DecodedPng png;
    const std::vector<std::uint8_t> file = ReadFileBytes(path);
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature, then IHDR first: length 13, type, width, height, depth, colour type,
    // compression, filter, interlace.
    if (file.size() < 33 || !std::equal(kSignature, kSignature + 8, file.begin()) ||
        BigEndian32(&file[8]) != 13 || std::memcmp(&file[12], "IHDR", 4) != 0) {
        return png;
    }
    // The checked 33 bytes are signature 8, length 4, type 4, data 13 and checksum 4. The data
    // thus starts at offset 16, which puts interlace, its last byte, at 28. These fields stay
    // filled even when decoding fails below.
    png.width = BigEndian32(&file[16]);
    png.height = BigEndian32(&file[20]);
    png.bitDepth = file[24];
    png.colorType = file[25];
    png.interlace = file[28];

    UINT width = 0;
    UINT height = 0;
    png.bgra = DecodeWithWic(path, &width, &height);
    if (png.bgra.empty()) {
        return png;
    }
    // The header and WIC must agree on the size.
    png.ok = width == png.width && height == png.height;
    return png;
}

// The first frame of decoder as tightly packed 48bppRGB rows; empty on failure or when the
// decoder hands out another format. Read as the decoder delivers it: Wine's format converter does
// not convert between 16-bit formats.
std::vector<std::uint16_t> ReadFrame48(IWICBitmapDecoder* decoder, UINT* width, UINT* height) {
    ComTemp<IWICBitmapFrameDecode> frame;
    WICPixelFormatGUID format = {};
    std::vector<std::uint16_t> values;
    if (FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetPixelFormat(&format)) ||
        !IsEqualGUID(format, GUID_WICPixelFormat48bppRGB) ||
        FAILED(frame->GetSize(width, height))) {
        return values;
    }
    // Three 16-bit values per pixel, so a row takes width * 6 bytes. CopyPixels wants the buffer
    // size in bytes: 2 x 1 pixels are 6 values, 12 bytes.
    values.resize(std::size_t(*width) * *height * 3);
    if (FAILED(frame->CopyPixels(nullptr, *width * 6, static_cast<UINT>(values.size() * 2),
                                 reinterpret_cast<BYTE*>(values.data())))) {
        // The vector already has its full size, so it is emptied to signal the failure.
        values.clear();
    }
    return values;
}

std::vector<std::uint16_t> DecodeFile48(IWICImagingFactory* factory, const std::wstring& path,
                                        UINT* width, UINT* height) {
    ComTemp<IWICBitmapDecoder> decoder;
    // ReadFrame48 writes through both pointers, while callers here may pass null, so locals take
    // the size first.
    UINT w = 0;
    UINT h = 0;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.put()))) {
        return {};
    }
    std::vector<std::uint16_t> values = ReadFrame48(decoder.get(), &w, &h);
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
    return values;
}
