// The stages of opening a capture, in the order start-up has always taken them.
#include "capture/CaptureOpening.h"

#include "capture/Duplication.h"
#include "common/ComRelease.h"
#include "display/ColorSpace.h"

CaptureOpened OpenCapture(CaptureSet& set, CaptureContext& capture, const wchar_t* deviceName,
                          const CaptureCalls& calls,
                          const std::function<void(const CaptureContext&)>& colourRead) {
    ComTemp<IDXGIAdapter1> adapter;
    const bool found =
        calls.createFactory
            ? FindOutputForMonitor(capture, deviceName, adapter.put(), calls.createFactory)
            : FindOutputForMonitor(capture, deviceName, adapter.put());
    if (!found) {
        return CaptureOpened::NoOutput;
    }
    if (calls.outputFound != nullptr) {
        calls.outputFound(capture);
    }
    DeviceOpening opening = DeviceOpening::Opened;
    capture.gpu = set.DeviceFor(adapter.get(), &opening);
    if (capture.gpu == nullptr) {
        return opening == DeviceOpening::NoDevice ? CaptureOpened::NoDevice
                                                  : CaptureOpened::NoPipeline;
    }
    capture.keepHdrOriginal = calls.keepHdrOriginal;
    ReadColorSpace(capture, deviceName);
    colourRead(capture);
    return CreateDuplication(capture) ? CaptureOpened::Opened : CaptureOpened::NoDuplication;
}
