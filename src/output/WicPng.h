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

// A PNG encoder writing to stream, with one new frame, both initialised. False when any step
// fails; nothing is printed, since these are set-up failures of the writer.
bool StartPngFrame(IWICImagingFactory* factory, IStream* stream,
                   ComTemp<IWICBitmapEncoder>& encoder, ComTemp<IWICBitmapFrameEncode>& frame);

// The writers' last step. When hr says temp holds the whole PNG, moves it into the first free
// name of path and gives that name to writtenPath, if given. Prints the write failure line when
// hr is a failure or the move fails; temp then removes its file itself.
bool FinishPngFile(HRESULT hr, ShotTempFile& temp, const std::wstring& path,
                   std::wstring* writtenPath);
