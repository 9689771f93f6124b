// The steps both PNG writers share: the imaging factory, a PNG encoder with one frame, and the
// move of the finished file into place.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <string>

#include "common/ComRelease.h"
#include "output/ShotFile.h"

// Creates the WIC imaging factory; prints the WIC failure line when there is none. On a thread
// that keeps a ThreadWicFactory, that one is handed out instead.
bool CreateWicFactory(ComTemp<IWICImagingFactory>& factory);

// The imaging factory of a writer thread, made once in the thread's apartment and used by every
// write on it. A thread whose factory could not be made tries again at every write.
class ThreadWicFactory {
  public:
    ThreadWicFactory();
    ~ThreadWicFactory();
    ThreadWicFactory(const ThreadWicFactory&) = delete;
    ThreadWicFactory& operator=(const ThreadWicFactory&) = delete;

  private:
    IWICImagingFactory* factory_ = nullptr;
};

// A PNG encoder writing to stream, with one new frame, both initialised. The failure of the
// first step that fails; nothing is printed, each writer decides what its set-up failures say.
HRESULT StartPngFrame(IWICImagingFactory* factory, IStream* stream,
                      ComTemp<IWICBitmapEncoder>& encoder, ComTemp<IWICBitmapFrameEncode>& frame);

// Hands height rows of pixels (rowPitch bytes apart) to frame in bands of rows, asking
// ContinueShotWrite before each band; E_ABORT once it says no.
HRESULT WritePixelBands(IWICBitmapFrameEncode* frame, const BYTE* pixels, UINT rowPitch,
                        UINT height);

// The writers' last step. When hr says temp holds the whole PNG, moves it into its name as naming
// says (see ShotTempFile::MoveIntoFreeName) and gives that name to writtenPath, if given. Prints
// the write failure line when hr is a failure or the move fails; temp then removes its file
// itself.
bool FinishPngFile(HRESULT hr, ShotTempFile& temp, const std::wstring& path,
                   const ShotNaming& naming, std::wstring* writtenPath);
