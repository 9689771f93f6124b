// The steps both PNG writers share: the imaging factory, a PNG encoder with one frame, and the
// move of the finished file into place.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <string>

#include "common/ComRelease.h"
#include "output/ShotFile.h"

// Creates the WIC imaging factory; prints the WIC failure line when there is none.
bool CreateWicFactory(ComTemp<IWICImagingFactory>& factory);

// A PNG encoder writing to stream, with one new frame, both initialised. The failure of the
// first step that fails; nothing is printed, each writer decides what its set-up failures say.
HRESULT StartPngFrame(IWICImagingFactory* factory, IStream* stream,
                      ComTemp<IWICBitmapEncoder>& encoder, ComTemp<IWICBitmapFrameEncode>& frame);

// The writers' last step. When hr says temp holds the whole PNG, moves it into its name as naming
// says (see ShotTempFile::MoveIntoFreeName) and gives that name to writtenPath, if given. Prints
// the write failure line when hr is a failure or the move fails; temp then removes its file
// itself.
bool FinishPngFile(HRESULT hr, ShotTempFile& temp, const std::wstring& path,
                   const ShotNaming& naming, std::wstring* writtenPath);
