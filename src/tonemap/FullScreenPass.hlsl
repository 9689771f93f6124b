// ZUNO full-screen pass: what the tone-mapper and the HDR original's PQ encoder share, put before
// each of them at build time. One triangle covers the target and reads the frame upright.

cbuffer CB : register(b0)
{
    float gWhiteNits; // SDR reference white, nits; the PQ encoder keeps absolute luminance
    float gPeakNits;  // display peak luminance, nits; unused by the PQ encoder
    float gExposure;  // linear exposure factor; unused by the PQ encoder
    float gMode;      // -1 raw copy, 0 pass-through, 2 PQ (BT.2020), 3 scRGB (1.0 = 80 nits)
    float gRotation;  // DXGI_MODE_ROTATION of the output: 0 and 1 none, 2, 3, 4 by 90, 180, 270
    float gCurve;     // 0 extended Reinhard, 1 natural; unused by the PQ encoder
    float2 gPad;
};

Texture2D<float4> gSrc : register(t0);
SamplerState gSmp : register(s0);

struct VSOut
{
    float4 pos : SV_POSITION;
    float2 uv : TEXCOORD0;
};

// SMPTE ST 2084 constants.
static const float m1 = 2610.0 / 16384.0;
static const float m2 = 2523.0 / 4096.0 * 128.0;
static const float c1 = 3424.0 / 4096.0;
static const float c2 = 2413.0 / 128.0;
static const float c3 = 2392.0 / 128.0;

// Vertex indices 0, 1, 2 give a triangle that covers the viewport. uv is the frame coordinate
// that the upright output shows there: the frame comes in the output's unrotated scan-out
// orientation. Weights instead of branches, for Wine's compiler; the mapping is affine, so the
// rasterizer interpolates it exactly.
VSOut VSMain(uint id : SV_VertexID)
{
    VSOut o;
    float2 p = float2((float)((id << 1) & 2), (float)(id & 2));
    o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
    float r90 = saturate(1.0 - max(gRotation - 2.0, 2.0 - gRotation));
    float r180 = saturate(1.0 - max(gRotation - 3.0, 3.0 - gRotation));
    float r270 = saturate(1.0 - max(gRotation - 4.0, 4.0 - gRotation));
    float rId = 1.0 - r90 - r180 - r270;
    o.uv = rId * p + r90 * float2(p.y, 1.0 - p.x) + r180 * (1.0 - p) +
           r270 * float2(1.0 - p.y, p.x);
    return o;
}
