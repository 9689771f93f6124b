// Putting a written shot on the clipboard, from a message-only window of the writer's thread.
#include "output/ShotClipboard.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "common/LogLine.h"
#include "common/ScopeExit.h"
#include "output/OutputMessages.h"

namespace {

// Turns a written shot file and its pixels into two clipboard entries, the file's own bytes under
// a registered format and a bottom-up bitmap. PutShotOnClipboard reads the file and builds the
// bitmap before it takes the mutex, so shots finishing side by side wait for each other only while
// the clipboard is filled. FillClipboard then copies both into global blocks, opens the clipboard
// through a short-lived window and hands the blocks over. Order numbers, drawn earlier with
// NextClipboardOrder, keep a slow write from replacing a newer shot.
constexpr wchar_t kWindowClass[] = L"ZunoClipboardOwner";

std::atomic<std::uint64_t> gNextOrder{0};
// One shot at a time fills the clipboard; the order of the last one put there.
std::mutex gClipboardMutex;
// Read and written only under gClipboardMutex.
std::uint64_t gLastOrder = 0;

// A zero code becomes E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK and a failed call would pass
// for a success.
HRESULT LastError() {
    const DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

HRESULT ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const ScopeExit close([file] { CloseHandle(file); });
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file, &size) == 0) {
        return LastError();
    }
    // An empty file is refused, and so is one above 2^31 - 1 bytes: the size then fits the DWORD
    // of the single ReadFile below.
    if (size.QuadPart <= 0 || size.QuadPart > 0x7FFFFFFF) {
        return E_UNEXPECTED;
    }
    try {
        bytes->resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    DWORD read = 0;
    if (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) == 0) {
        return LastError();
    }
    // A short read counts as a failure, so a truncated image never reaches the clipboard.
    return read == bytes->size() ? S_OK : E_UNEXPECTED;
}

// A movable global block holding data; null when there is no memory for it.
HGLOBAL GlobalCopy(const std::vector<std::uint8_t>& data) {
    // SetClipboardData requires memory allocated as movable.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, data.size());
    if (block == nullptr) {
        return nullptr;
    }
    void* target = GlobalLock(block);
    if (target == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, data.data(), data.size());
    GlobalUnlock(block);
    return block;
}

// The clipboard's owner must be a window; a message-only one is never shown.
HWND MakeOwnerWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // The class stays registered after the first shot, so on later calls "already exists" is the
    // normal answer.
    if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return nullptr;
    }
    return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Another program may hold the clipboard for a moment (a clipboard manager reading it).
bool OpenClipboardBriefly(HWND owner) {
    // With 10 tries and 25 ms after each failed one, giving up takes about 250 ms, during which
    // the caller holds gClipboardMutex.
    for (int attempt = 0; attempt < kClipboardOpenTries; ++attempt) {
        if (OpenClipboard(owner) != 0) {
            return true;
        }
        Sleep(kClipboardRetryMs);
    }
    return false;
}

// Hands block over as format; freed here when the clipboard does not take it.
HRESULT SetData(unsigned format, HGLOBAL block) {
    // On success the system owns the block, and freeing it here would pull it from under the
    // clipboard.
    if (SetClipboardData(format, block) == nullptr) {
        // Taken before GlobalFree, which may change the last error.
        const HRESULT hr = LastError();
        GlobalFree(block);
        return hr;
    }
    return S_OK;
}

HRESULT FillClipboard(unsigned fileFormat, const std::vector<std::uint8_t>& png,
                      const std::vector<std::uint8_t>& dib) {
    // Both copies are made before the clipboard is opened, so running out of memory here leaves
    // its present content alone.
    HGLOBAL pngBlock = GlobalCopy(png);
    if (pngBlock == nullptr) {
        return E_OUTOFMEMORY;
    }
    HGLOBAL dibBlock = GlobalCopy(dib);
    if (dibBlock == nullptr) {
        GlobalFree(pngBlock);
        return E_OUTOFMEMORY;
    }
    const HWND owner = MakeOwnerWindow();
    if (owner == nullptr) {
        const HRESULT hr = LastError();
        GlobalFree(pngBlock);
        GlobalFree(dibBlock);
        return hr;
    }
    // Declared before the guard that closes the clipboard, so it runs after it: the window
    // outlives the open clipboard.
    const ScopeExit destroy([owner] { DestroyWindow(owner); });
    if (!OpenClipboardBriefly(owner)) {
        const HRESULT hr = LastError();
        GlobalFree(pngBlock);
        GlobalFree(dibBlock);
        return hr;
    }
    // Held only while it is filled.
    const ScopeExit close([] { CloseClipboard(); });
    // Emptying also makes the window the clipboard's owner, which SetClipboardData needs.
    if (EmptyClipboard() == 0) {
        const HRESULT hr = LastError();
        GlobalFree(pngBlock);
        GlobalFree(dibBlock);
        return hr;
    }
    const HRESULT pngSet = SetData(fileFormat, pngBlock);
    if (FAILED(pngSet)) {
        // SetData has already freed the PNG block; only the bitmap's is still ours.
        GlobalFree(dibBlock);
        return pngSet;
    }
    return SetData(CF_DIBV5, dibBlock);
}

} // namespace

std::uint64_t NextClipboardOrder() {
    // fetch_add returns the old value, so the first shot gets 1 and 0 stays free for shots without
    // an order.
    return gNextOrder.fetch_add(1) + 1;
}

unsigned PngClipboardFormat() {
    return RegisterClipboardFormatW(L"PNG");
}

unsigned JpegClipboardFormat() {
    return RegisterClipboardFormatW(L"JFIF");
}

std::vector<std::uint8_t> DibV5Of(const std::uint8_t* bgra, std::uint32_t width,
                                  std::uint32_t height, bool opaque) {
    const std::size_t rowBytes = std::size_t(width) * 4;
    std::vector<std::uint8_t> dib(sizeof(BITMAPV5HEADER) + rowBytes * height);
    BITMAPV5HEADER header = {};
    header.bV5Size = sizeof(BITMAPV5HEADER);
    header.bV5Width = static_cast<LONG>(width);
    header.bV5Height = static_cast<LONG>(height); // bottom-up, as older programs expect
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5SizeImage = static_cast<DWORD>(rowBytes * height);
    // Read as little-endian 32-bit values, these masks match bytes stored as B, G, R, A.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    header.bV5CSType = 0x73524742; // LCS_sRGB, 'sRGB', a multi-character constant in the headers
    header.bV5Intent = LCS_GM_IMAGES;
    std::memcpy(dib.data(), &header, sizeof(header));
    std::uint8_t* rows = dib.data() + sizeof(header);
    for (std::uint32_t y = 0; y < height; ++y) {
        // With a height of 3, source row 0 lands in row 2 and source row 2 in row 0.
        std::uint8_t* row = rows + std::size_t(height - 1 - y) * rowBytes;
        std::memcpy(row, bgra + std::size_t(y) * rowBytes, rowBytes);
        if (opaque) {
            // Alpha is the fourth byte of each pixel: 3, 7, 11 and so on.
            for (std::size_t a = 3; a < rowBytes; a += 4) {
                row[a] = 255;
            }
        }
    }
    return dib;
}

bool PutShotOnClipboard(const std::wstring& path, const std::uint8_t* bgra, std::uint32_t width,
                        std::uint32_t height, std::uint64_t order, bool jpeg, bool opaque) {
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> dib;
    HRESULT hr = ReadWholeFile(path, &png);
    if (SUCCEEDED(hr)) {
        try {
            dib = DibV5Of(bgra, width, height, opaque);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(hr)) {
        const std::lock_guard<std::mutex> lock(gClipboardMutex);
        // A later press already there stays: the clipboard holds the newest shot.
        if (order != 0 && order < gLastOrder) {
            return true;
        }
        hr = FillClipboard(jpeg ? JpegClipboardFormat() : PngClipboardFormat(), png, dib);
        if (SUCCEEDED(hr)) {
            gLastOrder = order;
        }
    }
    if (FAILED(hr)) {
        LogLine(MSG_CLIPBOARD_FAILED, static_cast<unsigned int>(hr));
        return false;
    }
    return true;
}
