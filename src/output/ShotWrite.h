// The file side of a shot: encoding and writing what the capture handed over.
#pragma once

#include <string>

#include "output/ShotJob.h"

// Writes the 8-bit PNG, echoes its path, prints the statistics when asked and writes the HDR
// original beside it, on any thread that has entered a COM apartment. True when the PNG was
// written and, when an original was made, the original too; a failed write prints its reason and
// leaves no file. With job.clip the written PNG also goes on the clipboard, which never changes
// the result; a failed write asks job.playSound for the error sound.
// An original abandoned by a stop after the PNG was written leaves the shot
// written, with a line naming the original as not written.
bool WriteShot(const ShotJob& job);

// The suffix of the file to be written beside the shot's PNG under its number, or empty: a shot
// with an original takes only a number whose original name is free too.
std::wstring ShotPartnerSuffix(const ShotJob& job);
