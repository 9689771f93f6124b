// Shared set-up of the capture tests: Wine's real device, fake duplications checked for
// returned frames, recorded pauses, and desktop images with known content.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "capture/CaptureContext.h"
#include "common/ComRelease.h"
#include "support/FakeDisplaySystem.h"
#include "support/FakeDuplication.h"
#include "support/FakeOutput.h"
#include "support/TestDevice.h"

// A real texture filled with a pattern that differs per seed; bytes holds its rows packed.
class TestImage {
  public:
    TestImage(ID3D11Device* device, std::uint32_t width, std::uint32_t height, DXGI_FORMAT format,
              int seed) {
        const std::uint32_t bpp = BytesPerPixel(format);
        bytes.resize(static_cast<std::size_t>(width) * height * bpp);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 31 + 1);
        }
        if (format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
            // Ordinary halves between 1 and 2, so no NaN pattern can be canonicalised.
            for (std::size_t i = 1; i < bytes.size(); i += 2) {
                bytes[i] = static_cast<std::uint8_t>(0x3C | (bytes[i] & 0x03));
            }
        }
        texture = CreateTestTexture(device, width, height, format, bytes.data(), width * bpp);
    }
    ~TestImage() {
        if (texture != nullptr) {
            texture->Release();
        }
    }
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    ID3D11Texture2D* texture = nullptr;
    std::vector<std::uint8_t> bytes;
};

class CaptureTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreateTestDevice(ctx, gpu));
        output = new FakeOutput;
        ctx.output = output;
    }

    void TearDown() override {
        ReleaseContext(ctx);
        ReleaseGpuDevice(gpu);
        ctx = CaptureContext{};
        // Whatever path a call took: every acquired frame given back once, every desktop
        // resource and every texture reference taken through it released.
        for (FakeDuplication* dup : tracked_) {
            if (dup->Alive()) {
                dup->CheckReturned();
            }
            EXPECT_EQ(dup->releaseFrames, dup->framesAcquired);
            EXPECT_FALSE(dup->FrameHeld());
            EXPECT_EQ(dup->faults, 0);
            EXPECT_EQ(dup->ResourcesOutstanding(), 0);
            EXPECT_EQ(dup->textureRefsLeaked, 0);
        }
    }

    // For tests that re-create the duplication: ctx finds its output through display, as at
    // start-up, and output is then the monitor's model (its duplications and records).
    void AttachDisplaySystem() {
        SafeRelease(ctx.output);
        ASSERT_TRUE(display.Attach(ctx));
        output = &display.Monitor();
    }

    // A new duplication whose frames are checked at the end of the test.
    FakeDuplication* NewDuplication() {
        auto* dup = new FakeDuplication;
        tracked_.push_back(dup);
        return dup;
    }

    std::function<void(unsigned)> RecordPauses() {
        return [this](unsigned ms) { pauses.push_back(ms); };
    }

    std::vector<std::uint8_t> FrameBytes() {
        D3D11_TEXTURE2D_DESC desc = {};
        ctx.frameTexture->GetDesc(&desc);
        return ReadTexture(ctx.gpu->device, ctx.gpu->context, ctx.frameTexture,
                           BytesPerPixel(desc.Format));
    }

    FakeLeakGuard guard; // first member: it checks after the context is gone
    FakeDisplaySystem display;
    GpuDevice gpu;
    CaptureContext ctx;
    FakeOutput* output = nullptr; // owned by ctx.output, or display's model once attached
    std::vector<unsigned> pauses;

  private:
    std::vector<FakeDuplication*> tracked_;
};
