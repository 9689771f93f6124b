// --follow: every shot captures the monitor that shows the foreground window at the press.
#pragma once

#include "capture/CaptureOpening.h"
#include "display/MonitorChoice.h"
#include "tonemap/ToneCurve.h"

// Chooses the capture of each press. Captures once opened stay in the set, so going back to a
// monitor opens nothing again; a monitor that cannot be opened is tried again at the next press.
class MonitorFollower {
  public:
    // start is the capture opened at start-up, whose target and colour lines are on screen;
    // overrides are the user's curve values that every colour line shows.
    MonitorFollower(CaptureSet& set, CaptureContext& start, const MonitorApi& monitors,
                    OutputFoundHook outputFound, const ToneCurveOverrides& overrides);

    // The capture of the monitor showing the foreground window now (the cursor's without one),
    // found by the monitor's identity (CaptureSet::FindMonitor): a renumbered or swapped monitor
    // keeps its own capture. A monitor other than the last one shown gets its target line, and its
    // colour line when that differs from the last one printed. Null when the monitor cannot be
    // named, found, given a device or duplicated; the reason has been printed.
    CaptureContext* CaptureForPress();

  private:
    void ShowColourIfNew(const CaptureContext& capture);

    CaptureSet& set_;
    MonitorApi monitors_;
    OutputFoundHook outputFound_;
    ToneCurveOverrides overrides_;
    MonitorName announced_;          // whose target line was printed last
    CaptureContext* last_ = nullptr; // the capture of the last press that had one
    // The capture of the monitor announced last; null when it had none.
    const CaptureContext* announcedCapture_ = nullptr;
    DisplayDescription shown_; // whose colour line was printed last
};
