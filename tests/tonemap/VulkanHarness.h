// Runs the embedded tone-mapper on Mesa's lavapipe: glslang compiles VSMain and PSMain from the
// embedded HLSL text, and one full-screen draw turns a frame texture into a B8G8R8A8 image.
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

class VulkanHarness {
  public:
    // Compiles the shaders with glslangValidator into workDir and sets up the device.
    // Throws std::runtime_error with the reason when any step fails.
    VulkanHarness(const std::string& glslang, const std::string& workDir);
    ~VulkanHarness();
    VulkanHarness(const VulkanHarness&) = delete;
    VulkanHarness& operator=(const VulkanHarness&) = delete;

    // Draws frame through the shader with these constants (gWhiteNits, gPeakNits, gExposure,
    // gMode) and returns the target's BGRA bytes, rows tightly packed. The target starts as a
    // colour with alpha 0 so that unwritten pixels show. draws > 1 repeats the render pass in the
    // same submission, for timing the shader apart from upload and read-back. Throws on failure.
    std::vector<std::uint8_t> Run(const HarnessFrame& frame, const float constants[4],
                                  int draws = 1);

    const std::string& DeviceName() const;

    // The Vulkan objects that live as long as the harness; defined in the source only.
    struct State;

  private:
    std::unique_ptr<State> state_;
};
