// The draws of a shot: a frame's view through one of the pipelines' pixel stages into a target,
// upright, then copied to its staging texture for the read-back.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdint>

#include "common/ColorMode.h"
#include "tonemap/ShotTargets.h"
#include "tonemap/ToneCurve.h"
#include "tonemap/ToneMapPipeline.h"

// Where a draw goes: a render target of the image's size and the texture it is copied into.
struct DrawTarget {
    ID3D11RenderTargetView* rtv = nullptr;
    ID3D11Texture2D* texture = nullptr;
    ID3D11Texture2D* staging = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The 8-bit pair of targets and the HDR original's 16-bit pair.
DrawTarget SdrTarget(const ShotTargets& targets);
DrawTarget HdrTarget(const ShotTargets& targets);

// The shader's mode for a frame: the decoding follows what the frame holds, not only the
// output's colour space.
float ShaderModeFor(DXGI_FORMAT frameFormat, ColorMode colorMode);

// The shader's raw mode: the sample as it is, alpha included.
constexpr float kRawShaderMode = -1.0f;

// True when the frame holds HDR light: half floats (scRGB), or 10-bit PQ on a PQ output.
bool IsHdrFrame(DXGI_FORMAT frameFormat, ColorMode colorMode);

// The constant block of one draw.
ToneMapConstants MakeConstants(float whiteNits, float peakNits, float exposure, float mode,
                               DXGI_MODE_ROTATION rotation, ToneCurve curve = ToneCurve::Reinhard);

// The same constants with the light code of the tone-mapper's alpha switched on: offset, and the
// range from black to the constants' peak (LightCode.h).
ToneMapConstants WithLightCode(ToneMapConstants constants, double offset);

// Draws frame through the tone-mapper's pixel stage into target and copies it into its staging
// texture. False, drawing nothing, when the constants cannot be written (one line).
bool DrawToneMapped(ID3D11DeviceContext* dc, const ToneMapPipelines& pipelines,
                    ID3D11ShaderResourceView* frame, const ToneMapConstants& constants,
                    const DrawTarget& target);

// The same through the PQ encoder's pixel stage; false, drawing nothing, without that stage.
bool DrawPqEncoded(ID3D11DeviceContext* dc, const ToneMapPipelines& pipelines,
                   ID3D11ShaderResourceView* frame, const ToneMapConstants& constants,
                   const DrawTarget& target);
