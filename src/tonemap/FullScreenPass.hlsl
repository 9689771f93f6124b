// ZUNO full-screen pass: what the tone-mapper and the HDR original's PQ encoder share, put before
// each of them at build time. One triangle covers the target and reads the frame upright; the
// frame's light is decoded the same way by both.

cbuffer CB : register(b0)
{
    float gWhiteNits; // SDR reference white, nits; the PQ encoder keeps absolute luminance
    float gPeakNits;  // display peak luminance, nits; unused by the PQ encoder
    float gExposure;  // linear exposure factor; unused by the PQ encoder
    float gMode;      // -1 raw copy, 0 pass-through, 2 PQ (BT.2020), 3 scRGB (1.0 = 80 nits)
    float gRotation;  // DXGI_MODE_ROTATION of the output: 0 and 1 none, 2, 3, 4 by 90, 180, 270
    float gCurve;     // 0 extended Reinhard, 1 natural; unused by the PQ encoder
    float gLightOffset; // > 0: alpha holds the pixel's light code with this offset; else alpha 1
    float gLightScale;  // the light code's 1 / (log2(peak / white + offset) - log2(offset))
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

// BT.2020 to BT.709 primaries, rows applied to R, G, B.
static const float3x3 kBt2020To709 = {
     1.6604910, -0.5876411, -0.0728499,
    -0.1245505,  1.1328999, -0.0083494,
    -0.0181508, -0.1005789,  1.1187297
};

// BT.709 to BT.2020 primaries, rows applied to R, G, B.
static const float3x3 kBt709To2020 = {
    0.6274039, 0.3292830, 0.0433131,
    0.0690973, 0.9195404, 0.0113623,
    0.0163915, 0.0880133, 0.8955952
};

// PQ code values to absolute luminance in nits; the floor keeps the division finite near 1.0.
float3 PQtoNits(float3 e)
{
    float3 p = pow(max(e, 0.0), 1.0 / m2);
    float3 num = max(p - c1, 0.0);
    float3 den = max(c2 - c3 * p, 1e-5);
    return pow(num / den, 1.0 / m1) * 10000.0;
}

// The frame coordinate that the upright output shows at p (0 to 1 across the upright image):
// the frame comes in the output's unrotated scan-out orientation. Weights instead of branches;
// the mapping is affine, so the rasterizer interpolates it exactly.
float2 FrameUv(float2 p)
{
    float r90 = saturate(1.0 - max(gRotation - 2.0, 2.0 - gRotation));
    float r180 = saturate(1.0 - max(gRotation - 3.0, 3.0 - gRotation));
    float r270 = saturate(1.0 - max(gRotation - 4.0, 4.0 - gRotation));
    float rId = 1.0 - r90 - r180 - r270;
    return rId * p + r90 * float2(p.y, 1.0 - p.x) + r180 * (1.0 - p) +
           r270 * float2(1.0 - p.y, p.x);
}

// Vertex indices 0, 1, 2 give a triangle that covers the viewport.
VSOut VSMain(uint id : SV_VertexID)
{
    VSOut o;
    float2 p = float2((float)((id << 1) & 2), (float)(id & 2));
    o.pos = float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
    o.uv = FrameUv(p);
    return o;
}
