// A test fixture with a software device asked for as WARP, a capture of it and the tone-mapper's
// records, all let go after each test: for drawing the real shaders against their references.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "capture/CaptureContext.h"
#include "capture/GpuDevice.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"
#include "tonemap/ShotTargets.h"
#include "tonemap/ToneMapPipeline.h"

class WarpDeviceTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(CreateWarpTestDevice(ctx, gpu)) << "WARP device"; }
    void TearDown() override {
        ReleaseShotTargets(targets);
        ReleaseToneMapPipelines(pipelines);
        ReleaseContext(ctx);
        ReleaseGpuDevice(gpu);
    }

    // The embedded pipelines (withHdr: the HDR original's too), which must build without a line of
    // output.
    void CreatePipelinesQuietly(bool withHdr) {
        LogCapture log;
        const bool created = CreateToneMapPipelines(gpu.device, withHdr, pipelines);
        const std::string out = log.Take();
        ASSERT_TRUE(created) << out;
        EXPECT_EQ(out, "");
    }

    GpuDevice gpu;
    CaptureContext ctx;
    ToneMapPipelines pipelines;
    ShotTargets targets;
};
