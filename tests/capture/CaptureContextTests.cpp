// ReleaseContext and ReleaseGpuDevice: one Release per set field, in the reverse order of the
// fields (children before the device).
#include <gtest/gtest.h>

#include <vector>

#include "capture/CaptureContext.h"
#include "support/ReleaseRecorder.h"

TEST(ReleaseContext, ReleasesAndClearsSetFieldsLastFieldFirst) {
    // Field numbers 1 to 5; a false entry leaves that field null.
    const std::vector<std::vector<bool>> patterns = {
        std::vector<bool>(5, true),
        {true, false, true, false, true},
        std::vector<bool>(5, false),
    };
    for (const auto& set : patterns) {
        FakeLeakGuard guard;
        std::vector<int> order;
        GpuDevice gpu; // not the capture's: left alone
        CaptureContext ctx;
        ctx.gpu = &gpu;
        SetRecorded(ctx.factory, set[0], 1, order);
        SetRecorded(ctx.output, set[1], 2, order);
        SetRecorded(ctx.duplication, set[2], 3, order);
        SetRecorded(ctx.frameTexture, set[3], 4, order);
        SetRecorded(ctx.frameSrv, set[4], 5, order);
        SetRecorded(gpu.device, true, 99, order);
        ReleaseContext(ctx);
        EXPECT_EQ(order, LastFieldFirst(set));
        // A capture released during the run can be opened again.
        EXPECT_EQ(ctx.factory, nullptr);
        EXPECT_EQ(ctx.output, nullptr);
        EXPECT_EQ(ctx.duplication, nullptr);
        EXPECT_EQ(ctx.frameTexture, nullptr);
        EXPECT_EQ(ctx.frameSrv, nullptr);
        EXPECT_EQ(ctx.gpu, &gpu);
        gpu.device->Release();
    }
}

TEST(ReleaseGpuDevice, ReleasesTheContextBeforeTheDeviceAndClears) {
    FakeLeakGuard guard;
    std::vector<int> order;
    GpuDevice gpu;
    SetRecorded(gpu.adapter, true, 1, order);
    SetRecorded(gpu.device, true, 2, order);
    SetRecorded(gpu.context, true, 3, order);
    ReleaseGpuDevice(gpu);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(gpu.device, nullptr);
    EXPECT_EQ(gpu.adapter, nullptr);
    EXPECT_EQ(gpu.context, nullptr);
}
