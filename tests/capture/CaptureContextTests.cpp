// ReleaseContext: one Release per set field, in the reverse order of the fields.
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

TEST(ReleaseContext, ReleasesSetFieldsLastFieldFirst) {
    // Field numbers 1 to 14; a false entry leaves that field null.
    const std::vector<std::vector<bool>> patterns = {
        std::vector<bool>(14, true),
        {true, true, false, true, false, true, false, true, false, true, false, true, false, true},
        std::vector<bool>(14, false),
    };
    for (const auto& set : patterns) {
        FakeLeakGuard guard;
        std::vector<int> order;
        CaptureContext ctx;
        Set(ctx.device, set[0], 1, order);
        Set(ctx.context, set[1], 2, order);
        Set(ctx.adapter, set[2], 3, order);
        Set(ctx.output, set[3], 4, order);
        Set(ctx.duplication, set[4], 5, order);
        Set(ctx.frameTexture, set[5], 6, order);
        Set(ctx.frameSrv, set[6], 7, order);
        Set(ctx.targetTexture, set[7], 8, order);
        Set(ctx.targetRtv, set[8], 9, order);
        Set(ctx.stagingTexture, set[9], 10, order);
        Set(ctx.vertexShader, set[10], 11, order);
        Set(ctx.pixelShader, set[11], 12, order);
        Set(ctx.constantBuffer, set[12], 13, order);
        Set(ctx.sampler, set[13], 14, order);
        ReleaseContext(ctx);
        std::vector<int> expected;
        for (int id = 14; id >= 1; --id) {
            if (set[id - 1]) {
                expected.push_back(id);
            }
        }
        EXPECT_EQ(order, expected);
    }
}
