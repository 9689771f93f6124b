// A pixel stage that reports what the render pass gave it, put in the tone-mapper's place through
// the real CreateToneMapPipelines, and frame objects made directly for tests of the render pass
// and the shot.
#pragma once

#include <cstdint>

#include "capture/CaptureContext.h"
#include "tonemap/ToneMapPipeline.h"

// Same entry points, registers, constant block and rotation as the tone-mapper. Writes the
// constants out as colours: R = gWhiteNits / 255, G = gPeakNits / 255,
// B = gExposure, A = (gMode + 16 gCurve) / 255. Integer nits and modes come back as those byte
// values; the natural curve adds 16 to the mode's.
extern const char kConstantsShader[];

// kConstantsShader as the tone-mapper's pixel stage.
ShaderText ConstantsPixelStage();

// The tone-mapper's pipelines with kConstantsShader's pixel stage.
bool CreateConstantsPipelines(ID3D11Device* device, ToneMapPipelines& pipelines);

// Creates the frame group for a frame of this size and format the way the capture does
// (frameTexture filled from data, rows rowPitch apart, or left empty when data is null) and
// sets frameFormat, width, height and the upright image size. Releases what was there before.
bool CreateTestFrameObjects(CaptureContext& ctx, std::uint32_t width, std::uint32_t height,
                            DXGI_FORMAT format, const void* data, std::uint32_t rowPitch);
