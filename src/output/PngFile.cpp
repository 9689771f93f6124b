// The file side of the PNG writers: the encoded stream goes to a temporary file in IDAT chunks,
// and the file is moved into its name, so it appears whole or not at all.
#include "output/PngFile.h"

#include <windows.h>

namespace {

HRESULT EncodeFailure(PngEncodeResult result, PngWriteStep* step) {
    switch (result) {
    case PngEncodeResult::Ok:
        return S_OK;
    case PngEncodeResult::Refused:
        *step = PngWriteStep::Pixels;
        return E_INVALIDARG;
    case PngEncodeResult::NoMemory:
        *step = PngWriteStep::Stream;
        return E_OUTOFMEMORY;
    case PngEncodeResult::NoEncoder:
        *step = PngWriteStep::Encoder;
        return E_OUTOFMEMORY;
    case PngEncodeResult::Abandoned:
        *step = PngWriteStep::Pixels;
        return E_ABORT;
    case PngEncodeResult::Compressor:
        *step = PngWriteStep::Pixels;
        return E_FAIL;
    }
    *step = PngWriteStep::Pixels;
    return E_FAIL;
}

// The start, the stream in IDAT chunks and IEND to file; step says where it failed.
HRESULT WriteChunks(HANDLE file, const std::vector<std::uint8_t>& start, const std::uint8_t* stream,
                    std::size_t streamSize, PngWriteFaults& faults, PngWriteStep* step) {
    *step = PngWriteStep::FileWrite;
    HRESULT hr = WriteShotBytes(file, start.data(), start.size());
    if (SUCCEEDED(hr)) {
        hr = faults.Take(PngWriteStep::FileWrite, hr);
    }
    for (std::size_t at = 0; at < streamSize && SUCCEEDED(hr); at += kPngIdatSize) {
        if (!ContinueShotWrite()) {
            return E_ABORT;
        }
        const std::size_t size = streamSize - at < kPngIdatSize ? streamSize - at : kPngIdatSize;
        std::uint8_t head[8];
        std::uint8_t crc[4];
        MakeIdatFrame(stream + at, size, head, crc);
        hr = WriteShotBytes(file, head, sizeof head);
        if (SUCCEEDED(hr)) {
            hr = WriteShotBytes(file, stream + at, size);
        }
        if (SUCCEEDED(hr)) {
            hr = WriteShotBytes(file, crc, sizeof crc);
        }
    }
    if (FAILED(hr)) {
        return hr;
    }
    *step = PngWriteStep::Commit;
    return faults.Take(PngWriteStep::Commit, WriteShotBytes(file, PngFileEnd(), kPngFileEndSize));
}

} // namespace

bool WritePngFile(const PngImage& image, const std::vector<std::uint8_t>& extraChunks,
                  const std::wstring& path, const ShotNaming& naming, const PngWriteReport& report,
                  PngWriteFaults& faults, std::wstring* writtenPath, PngBuffers* buffers) {
    ShotTempFile temp;
    PngWriteStep step = PngWriteStep::Folder;
    HRESULT hr = S_OK;
    if (report.checkFolder) {
        hr = faults.Take(step, CheckShotTargetFolder(path));
    }
    // The temporary file comes first: a folder that takes no file costs no encoding.
    if (SUCCEEDED(hr)) {
        step = PngWriteStep::TempFile;
        hr = faults.Take(step, S_OK);
        if (SUCCEEDED(hr)) {
            hr = temp.Create(path);
        }
    }
    PngBuffers ownBuffers;
    PngBuffers& encoding = buffers != nullptr ? *buffers : ownBuffers;
    if (SUCCEEDED(hr)) {
        step = PngWriteStep::Stream;
        hr = faults.Take(step, S_OK);
    }
    if (SUCCEEDED(hr)) {
        step = PngWriteStep::Encoder;
        hr = faults.Take(step, S_OK);
    }
    if (SUCCEEDED(hr)) {
        PngEncodeSettings settings;
        settings.keepGoing = [] { return ContinueShotWrite(); };
        hr = EncodeFailure(CompressPngRows(image, settings, encoding), &step);
    }
    if (SUCCEEDED(hr)) {
        hr = WriteChunks(temp.handle(), PngFileStart(image, extraChunks), encoding.Stream(),
                         encoding.StreamSize(), faults, &step);
    }
    ownBuffers.Release();
    // The file stays open to its rename, so that no sweep can take it meanwhile; a write the system
    // held back reports its failure here, as a close would, still as the last step of writing.
    if (SUCCEEDED(hr)) {
        hr = temp.Flush();
    }
    std::wstring finalPath;
    if (SUCCEEDED(hr)) {
        step = PngWriteStep::Move;
        hr = faults.Take(step, S_OK);
        if (SUCCEEDED(hr)) {
            hr = temp.MoveIntoFreeName(path, naming, &finalPath);
        }
    }
    if (FAILED(hr)) {
        // An abandoned write is named by whoever abandoned it.
        if (hr != E_ABORT) {
            report.report(step, static_cast<unsigned int>(hr));
        }
        return false;
    }
    if (writtenPath != nullptr) {
        *writtenPath = finalPath;
    }
    return true;
}
