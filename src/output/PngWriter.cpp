// PNG writer: WIC encodes into a temporary file beside the target, which is then moved into the
// first free name. So a finished file appears whole or not at all, and none is ever replaced.
#include "output/PngWriter.h"

#include <windows.h>
#include <wincodec.h>

#include <cwchar>

#include "app/LogLine.h"
#include "common/ComRelease.h"
#include "common/ScopeExit.h"
#include "output/OutputMessages.h"

namespace {

constexpr unsigned kMaxTempAttempts = 1000;
constexpr unsigned kMaxNameNumber = 10000;

HRESULT nextCommitFailure = S_OK;

bool IsNameTaken(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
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
    const std::wstring suffix = L"_" + std::to_wstring(number);
    const std::wstring extension = L".png";
    if (path.size() >= extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
        return path.substr(0, path.size() - extension.size()) + suffix + extension;
    }
    return path + suffix;
}

// Creates an empty temporary file of a name no one else holds, in the folder of path. The same
// volume as the target keeps the final move a rename. False when the folder takes no new file.
bool ReserveTempFile(const std::wstring& path, std::wstring* tempPath) {
    const std::wstring folder = FolderPrefix(path);
    for (unsigned attempt = 1; attempt <= kMaxTempAttempts; ++attempt) {
        wchar_t name[64] = {};
        std::swprintf(name, 64, L"~zuno-%lu-%u.tmp",
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        const std::wstring candidate = folder + name;
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            *tempPath = candidate;
            return true;
        }
        // A left-over of an earlier run with the same process id: try the next name.
        if (!IsNameTaken(GetLastError())) {
            return false;
        }
    }
    return false;
}

// Renames tempPath to the first free numbered form of path. Moving without replacing is atomic,
// so two copies of the tool writing at once can never take the same name.
HRESULT MoveIntoFreeName(const std::wstring& tempPath, const std::wstring& path,
                         std::wstring* finalPath) {
    for (unsigned number = 1; number <= kMaxNameNumber; ++number) {
        const std::wstring candidate = NumberedPath(path, number);
        if (MoveFileExW(tempPath.c_str(), candidate.c_str(), 0) != 0) {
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

} // namespace

bool WritePng(const std::uint8_t* pixels, std::uint32_t rowPitch, std::uint32_t width,
              std::uint32_t height, const std::wstring& path, std::wstring* writtenPath) {
    std::wstring tempPath;
    // Declared before the WIC objects so that it runs after them, once the file is closed.
    ScopeExit removeTemp([&tempPath] {
        if (!tempPath.empty()) {
            DeleteFileW(tempPath.c_str());
        }
    });

    ComTemp<IWICImagingFactory> factory;
    ComTemp<IWICStream> stream;
    ComTemp<IWICBitmapEncoder> encoder;
    ComTemp<IWICBitmapFrameEncode> frame;

    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, factory.putVoid()))) {
        LogLine(MSG_WIC_CREATE_FAILED);
        return false;
    }
    // Set-up failures, a missing or read-only folder among them, end the write without a message.
    if (FAILED(factory->CreateStream(stream.put()))) {
        return false;
    }
    if (!ReserveTempFile(path, &tempPath)) {
        return false;
    }
    if (FAILED(stream->InitializeFromFilename(tempPath.c_str(), GENERIC_WRITE))) {
        return false;
    }
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()))) {
        return false;
    }
    if (FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))) {
        return false;
    }
    if (FAILED(encoder->CreateNewFrame(frame.put(), nullptr))) {
        return false;
    }
    if (FAILED(frame->Initialize(nullptr))) {
        return false;
    }

    // Not examined: the PNG encoder takes this size and format as they are, and any problem
    // shows in WritePixels.
    (void)frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    (void)frame->SetPixelFormat(&format);

    // One call straight from the mapped memory: the writer keeps no copy of the image.
    HRESULT hr = frame->WritePixels(height, rowPitch, rowPitch * height, const_cast<BYTE*>(pixels));
    if (SUCCEEDED(hr)) {
        hr = frame->Commit();
    }
    if (SUCCEEDED(hr)) {
        if (FAILED(nextCommitFailure)) {
            hr = nextCommitFailure;
            nextCommitFailure = S_OK;
        } else {
            hr = encoder->Commit();
        }
    }

    // The stream holds the file open; it must be closed before the file is moved or removed.
    frame.reset();
    encoder.reset();
    stream.reset();
    factory.reset();

    std::wstring finalPath;
    if (SUCCEEDED(hr)) {
        hr = MoveIntoFreeName(tempPath, path, &finalPath);
    }
    if (FAILED(hr)) {
        LogLine(MSG_PNG_WRITE_FAILED, static_cast<unsigned int>(hr));
        return false;
    }

    tempPath.clear();
    removeTemp.release();
    if (writtenPath != nullptr) {
        *writtenPath = finalPath;
    }
    return true;
}

void FailNextPngCommitForTesting(std::int32_t hresult) {
    nextCommitFailure = hresult;
}
