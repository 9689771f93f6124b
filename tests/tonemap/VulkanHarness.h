// Runs the embedded shaders on Mesa's lavapipe: glslang compiles VSMain and PSMain from the
// embedded HLSL texts, and one full-screen draw turns a frame texture into the shader's target
// image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Frame texture formats, with the DXGI formats they stand for.
enum class HarnessFormat {
    Bgra8,       // B8G8R8A8_UNORM: SDR desktops
    Rgba16Float, // R16G16B16A16_FLOAT: scRGB desktops
    Rgb10A2,     // R10G10B10A2_UNORM: PQ desktops
};

struct HarnessFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    HarnessFormat format = HarnessFormat::Bgra8;
    std::vector<std::uint8_t> texels; // rows tightly packed, in the format's own layout
};

// The whole constant block CB (32 bytes): gWhiteNits, gPeakNits, gExposure, gMode, gRotation,
// gCurve, gLightOffset and gLightScale.
constexpr int kHarnessConstantCount = 8;

// A target read back, rows tightly packed.
template <typename T> struct HarnessImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<T> values; // four per pixel, in the target's channel order
};

class VulkanHarness {
  public:
    // Compiles both shaders with glslangValidator into workDir and sets up the device.
    // Throws std::runtime_error with the reason when any step fails.
    VulkanHarness(const std::string& glslang, const std::string& workDir);
    ~VulkanHarness();
    VulkanHarness(const VulkanHarness&) = delete;
    VulkanHarness& operator=(const VulkanHarness&) = delete;

    // Draws frame through the tone-mapper with these constants (gWhiteNits, gPeakNits, gExposure,
    // gMode; no rotation) and returns the frame-sized target's BGRA bytes, rows tightly packed.
    // The target starts as a colour with alpha 0 so that unwritten pixels show. draws > 1 repeats
    // the render pass in the same submission, for timing the shader apart from upload and
    // read-back. Throws on failure.
    std::vector<std::uint8_t> Run(const HarnessFrame& frame, const float constants[4],
                                  int draws = 1);

    // The same with the whole constant block. The B8G8R8A8 target is frame-sized, or height x
    // width when gRotation (constants[4]) is 2 or 4, as the host sizes it; values are BGRA bytes.
    HarnessImage<std::uint8_t> RunToneMap(const HarnessFrame& frame,
                                          const float constants[kHarnessConstantCount],
                                          int draws = 1);

    // The HDR original's PQ encoder into an R16G16B16A16_UNORM target, sized as in RunToneMap
    // (alpha 0 where nothing is written); values are the RGBA 16-bit numbers.
    HarnessImage<std::uint16_t> RunPqEncode(const HarnessFrame& frame,
                                            const float constants[kHarnessConstantCount]);

    const std::string& DeviceName() const;

    // The Vulkan objects that live as long as the harness; defined in the source only.
    struct State;

  private:
    std::unique_ptr<State> state_;
};
