// --clip: a written shot on the clipboard, as the PNG file's bytes and as a DIBV5 bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An order number for each shot taken, from 1; a shot never replaces a later one on the
// clipboard.
std::uint64_t NextClipboardOrder();

// The clipboard formats a shot is put on the clipboard in: the registered "PNG" format, which
// holds the file's bytes ("JFIF" for a JPEG, the name Chromium and Office read), and CF_DIBV5.
unsigned PngClipboardFormat();
unsigned JpegClipboardFormat();

// The CF_DIBV5 block of a BGRA image (rows of width * 4 bytes, top row first): a BITMAPV5HEADER
// with the channel masks, sRGB, then the rows bottom up; with opaque every alpha byte is 255.
std::vector<std::uint8_t> DibV5Of(const std::uint8_t* bgra, std::uint32_t width,
                                  std::uint32_t height, bool opaque = false);

// Reads the PNG (with jpeg, the JPEG) at path and puts it and the pixels (with opaque, their alpha
// as 255: it holds no transparency) on the clipboard from a window of the calling thread, holding
// the clipboard only while it is filled and retrying briefly while another program holds it. A shot
// whose order is below that of one put there already is left out. On failure one line gives the
// system's reason; the file is never touched. True when it is on the clipboard or left out.
bool PutShotOnClipboard(const std::wstring& path, const std::uint8_t* bgra, std::uint32_t width,
                        std::uint32_t height, std::uint64_t order, bool jpeg = false,
                        bool opaque = false);

// For tests: how often and how long opening the clipboard is tried.
constexpr int kClipboardOpenTries = 10;
constexpr unsigned kClipboardRetryMs = 25;
