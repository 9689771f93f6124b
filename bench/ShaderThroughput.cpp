// Shader throughput of the embedded tone-mapper on lavapipe (Mesa's CPU Vulkan driver), in
// megapixels per second. A software rasteriser says nothing about a real GPU; the figure tracks
// the shader's cost from change to change. Upload and read-back are measured apart and left out.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "BenchFrames.h"
#include "tonemap/VulkanHarness.h"

namespace {

double Seconds(VulkanHarness& harness, const HarnessFrame& frame, const float constants[4],
               int draws) {
    const auto start = std::chrono::steady_clock::now();
    harness.Run(frame, constants, draws);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : ZUNO_BENCH_WORK_DIR;
    try {
        std::filesystem::create_directories(work);
        VulkanHarness harness(ZUNO_GLSLANG_VALIDATOR, work);
        std::printf("device: %s\n", harness.DeviceName().c_str());

        struct Case {
            const char* name;
            HarnessFormat format;
            float mode;
        };
        const Case cases[] = {{"scRGB FP16 (gMode 3)", HarnessFormat::Rgba16Float, 3.0f},
                              {"SDR BGRA8 (gMode 0)", HarnessFormat::Bgra8, 0.0f}};
        const std::uint32_t sizes[][2] = {{1920, 1080}, {3840, 2160}};
        constexpr int kExtraDraws = 8;
        for (const Case& c : cases) {
            for (const auto& size : sizes) {
                HarnessFrame frame;
                frame.width = size[0];
                frame.height = size[1];
                frame.format = c.format;
                if (c.format == HarnessFormat::Rgba16Float) {
                    const auto halves = MakeHalfFrame(size[0], size[1]);
                    frame.texels.resize(halves.size() * 2);
                    std::memcpy(frame.texels.data(), halves.data(), frame.texels.size());
                } else {
                    frame.texels = MakeBgraFrame(size[0], size[1]);
                }
                const float constants[4] = {200.0f, 1000.0f, 1.0f, c.mode};
                // Best of three: one draw, then the same with eight more; the difference is
                // the shader alone.
                double one = 1e30;
                double many = 1e30;
                for (int i = 0; i < 3; ++i) {
                    one = std::min(one, Seconds(harness, frame, constants, 1));
                    many = std::min(many, Seconds(harness, frame, constants, 1 + kExtraDraws));
                }
                const double perDraw = std::max(many - one, 1e-9) / kExtraDraws;
                const double mpix = double(size[0]) * size[1] / 1e6;
                std::printf("%-22s %4ux%-4u  %7.1f Mpixel/s  (%.2f ms per draw; one run with "
                            "upload and read-back %.1f ms)\n",
                            c.name, size[0], size[1], mpix / perDraw, perDraw * 1e3, one * 1e3);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shader throughput: %s\n", e.what());
        return 1;
    }
    return 0;
}
