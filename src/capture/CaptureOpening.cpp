// The stages of opening a capture, in the order start-up has always taken them.
#include "capture/CaptureOpening.h"

#include "capture/DisplayRefresh.h"
#include "capture/Duplication.h"
#include "common/ComRelease.h"
#include "display/OutputLookup.h"

// Opening goes from output to device, description and duplication, and the first stage to fail
// ends it with its own result. Nothing is undone here then, so the capture's owner still has to
// release it.
bool FindOutputForMonitor(CaptureContext& ctx, const wchar_t* deviceName, IDXGIAdapter1** adapter) {
    SafeRelease(ctx.output);
    SafeRelease(*adapter);
    return FindMonitorOutput(ctx.factory, FactoryCreatorOf(PlatformOf(ctx)), deviceName,
                             &ctx.output, adapter);
}

CaptureOpened OpenCapture(CaptureContext& capture, const wchar_t* deviceName,
                          OutputFoundHook outputFound,
                          const std::function<void(const CaptureContext&)>& colourRead) {
    ComTemp<IDXGIAdapter1> adapter;
    if (!FindOutputForMonitor(capture, deviceName, adapter.put())) {
        return CaptureOpened::NoOutput;
    }
    if (outputFound != nullptr) {
        outputFound(capture);
    }
    DeviceOpening opening = DeviceOpening::Opened;
    capture.gpu = capture.devices->DeviceFor(adapter.get(), &opening);
    if (capture.gpu == nullptr) {
        // DeviceFor answers NoPipeline when a device was made but then refused by the platform's
        // check or the set's hook.
        return opening == DeviceOpening::NoDevice ? CaptureOpened::NoDevice
                                                  : CaptureOpened::NoPipeline;
    }
    // Must come before the duplication, which picks the FP16 or the classic call by the colour
    // mode read here.
    DescribeCapture(capture, deviceName);
    colourRead(capture);
    return CreateDuplication(capture) ? CaptureOpened::Opened : CaptureOpened::NoDuplication;
}
