// Following the foreground window from monitor to monitor.
#include "app/Follow.h"

#include <iterator>

#include "app/AppMessages.h"
#include "common/LogLine.h"
#include "output/ColourLines.h"
#include "display/DeviceName.h"

MonitorFollower::MonitorFollower(CaptureSet& set, CaptureContext& start, const MonitorApi& monitors,
                                 OutputFoundHook outputFound, const ToneCurveOverrides& overrides)
    : set_(set), monitors_(monitors), outputFound_(outputFound), overrides_(overrides),
      last_(&start), announcedCapture_(&start), shown_(start.display) {
    lstrcpynW(announced_.text, start.deviceName, static_cast<int>(std::size(announced_.text)));
}

void MonitorFollower::ShowColourIfNew(const CaptureContext& capture) {
    if (!capture.display.SameLine(shown_)) {
        PrintColourLines(capture.display, overrides_);
        shown_ = capture.display;
    }
}

CaptureContext* MonitorFollower::CaptureForPress() {
    // The last capture's own shots print its colour line whenever its values change, so what
    // it holds now is what was printed last.
    if (last_ != nullptr) {
        shown_ = last_->display;
    }
    MonitorName name;
    if (!ForegroundMonitor(monitors_, &name)) {
        LogLine(MSG_NO_CURSOR_MONITOR);
        return nullptr;
    }
    // Found by the monitor's identity: after a renumbering the name may be another capture's.
    CaptureContext* capture = set_.FindMonitor(name.text);
    // A monitor that took the last one's name after a renumbering is still another monitor.
    if (!SameDeviceName(name.text, announced_.text) || capture != announcedCapture_) {
        LogLine(MSG_TARGET_MONITOR, name.text);
        announced_ = name;
    }
    announcedCapture_ = capture;
    if (capture != nullptr) {
        if (capture != last_) {
            ShowColourIfNew(*capture);
        }
        last_ = capture;
        return capture;
    }
    CaptureContext& opened = set_.Add();
    const CaptureOpened result =
        OpenCapture(opened, name.text, outputFound_,
                    [this](const CaptureContext& read) { ShowColourIfNew(read); });
    switch (result) {
    case CaptureOpened::Opened:
        last_ = &opened;
        announcedCapture_ = &opened;
        return &opened;
    case CaptureOpened::NoDuplication:
        // Kept with its colour shown: its next shot opens the duplication again.
        last_ = &opened;
        announcedCapture_ = &opened;
        return nullptr;
    default:
        set_.Remove(opened);
        return nullptr;
    }
}
