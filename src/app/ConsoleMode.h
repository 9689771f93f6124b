// QuickEdit off while the tool runs resident: a click in the console would otherwise start a
// selection that holds up every console write until it ends.
#pragma once

#include <windows.h>

#include "app/StopCalls.h"

// While it exists, the console input has QuickEdit off (ENABLE_EXTENDED_FLAGS set, without
// ENABLE_QUICK_EDIT_MODE); its end puts the console's mode back as it was. Without a console
// it does nothing. One at a time in the process.
class QuickEditOff {
  public:
    explicit QuickEditOff(const StopCalls& calls);
    ~QuickEditOff();
    QuickEditOff(const QuickEditOff&) = delete;
    QuickEditOff& operator=(const QuickEditOff&) = delete;

    // Puts the mode back now, for ending the process at once; the end then does nothing.
    static void RestoreNow();

  private:
    void Restore();

    StopCalls calls_;
    DWORD saved_ = 0;
    bool changed_ = false;
};
