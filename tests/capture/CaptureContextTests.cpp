// ReleaseContext and ReleaseGpuDevice: one Release per set field, in the reverse order of the
// fields (children before the device).
#include <gtest/gtest.h>

#include <vector>

#include "capture/CaptureContext.h"
#include "support/FakeCom.h"

namespace {

// Stands in for every interface type: ReleaseContext calls nothing but IUnknown::Release,
// whose place in the table is the same in every COM interface.
class ReleaseRecorder : public FakeCom<IUnknown> {
  public:
    ReleaseRecorder(int id, std::vector<int>& order)
        : FakeCom("ReleaseRecorder"), id_(id), order_(order) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        return NoInterface(object);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        order_.push_back(id_);
        return FakeCom::Release();
    }

  private:
    int id_;
    std::vector<int>& order_;
};

template <typename T> void Set(T*& field, bool set, int id, std::vector<int>& order) {
    field = set ? reinterpret_cast<T*>(static_cast<IUnknown*>(new ReleaseRecorder(id, order)))
                : nullptr;
}

} // namespace

TEST(ReleaseContext, ReleasesAndClearsSetFieldsLastFieldFirst) {
    // Field numbers 1 to 10; a false entry leaves that field null.
    const std::vector<std::vector<bool>> patterns = {
        std::vector<bool>(10, true),
        {true, false, true, false, true, false, true, false, true, false},
        std::vector<bool>(10, false),
    };
    for (const auto& set : patterns) {
        FakeLeakGuard guard;
        std::vector<int> order;
        GpuDevice gpu; // not the capture's: left alone
        CaptureContext ctx;
        ctx.gpu = &gpu;
        Set(ctx.output, set[0], 1, order);
        Set(ctx.duplication, set[1], 2, order);
        Set(ctx.frameTexture, set[2], 3, order);
        Set(ctx.frameSrv, set[3], 4, order);
        Set(ctx.targetTexture, set[4], 5, order);
        Set(ctx.targetRtv, set[5], 6, order);
        Set(ctx.stagingTexture, set[6], 7, order);
        Set(ctx.hdrTargetTexture, set[7], 8, order);
        Set(ctx.hdrTargetRtv, set[8], 9, order);
        Set(ctx.hdrStagingTexture, set[9], 10, order);
        Set(gpu.device, true, 99, order);
        ReleaseContext(ctx);
        std::vector<int> expected;
        for (int id = 10; id >= 1; --id) {
            if (set[id - 1]) {
                expected.push_back(id);
            }
        }
        EXPECT_EQ(order, expected);
        // A capture released during the run can be opened again.
        EXPECT_EQ(ctx.output, nullptr);
        EXPECT_EQ(ctx.duplication, nullptr);
        EXPECT_EQ(ctx.frameTexture, nullptr);
        EXPECT_EQ(ctx.hdrStagingTexture, nullptr);
        EXPECT_EQ(ctx.gpu, &gpu);
        gpu.device->Release();
    }
}

TEST(ReleaseGpuDevice, ReleasesChildrenBeforeTheDeviceAndClears) {
    FakeLeakGuard guard;
    std::vector<int> order;
    GpuDevice gpu;
    Set(gpu.adapter, true, 1, order);
    Set(gpu.device, true, 2, order);
    Set(gpu.context, true, 3, order);
    Set(gpu.vertexShader, true, 4, order);
    Set(gpu.pixelShader, true, 5, order);
    Set(gpu.constantBuffer, true, 6, order);
    Set(gpu.sampler, true, 7, order);
    Set(gpu.hdrVertexShader, false, 8, order);
    Set(gpu.hdrPixelShader, true, 9, order);
    ReleaseGpuDevice(gpu);
    EXPECT_EQ(order, (std::vector<int>{9, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(gpu.device, nullptr);
    EXPECT_EQ(gpu.adapter, nullptr);
    EXPECT_EQ(gpu.hdrPixelShader, nullptr);
}
