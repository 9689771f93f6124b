// ZUNO HDR original: one full-screen triangle turns an HDR frame into SMPTE ST 2084 (PQ) code
// values of BT.2020 light in nits, for an R16G16B16A16_UNORM target. Wine's compiler takes it.

cbuffer CB : register(b0)
{
    float gWhiteNits; // unused here: the original keeps absolute luminance
    float gPeakNits;  // unused here
    float gExposure;  // unused here
    float gMode;      // 2 PQ (R10G10B10A2, BT.2020), 3 scRGB (1.0 = 80 nits)
    float gRotation;  // DXGI_MODE_ROTATION of the output: 0 and 1 none, 2, 3, 4 by 90, 180, 270
    float3 gPad;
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

// BT.709 to BT.2020 primaries, rows applied to R, G, B.
static const float3x3 kBt709To2020 = {
    0.6274039, 0.3292830, 0.0433131,
    0.0690973, 0.9195404, 0.0113623,
    0.0163915, 0.0880133, 0.8955952
};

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

float4 PSMain(VSOut i) : SV_Target
{
    float4 s = gSrc.Sample(gSmp, i.uv);

    // scRGB: linear BT.709 light, 1.0 = 80 nits. Out-of-gamut negatives have no PQ code, and PQ
    // ends at 10,000 nits.
    float3 nits = min(max(mul(kBt709To2020, s.rgb * 80.0), 0.0), 10000.0);
    float3 yp = pow(nits / 10000.0, m1);
    float3 encoded = pow((c1 + c2 * yp) / (1.0 + c3 * yp), m2);

    // PQ frames already hold the code values c / 1023. Sent on as they are, the target's own
    // rounding would decide some of them: c = 820 becomes exactly 52530.5 in float, but
    // round(c * 65535 / 1023) is 52530. Rebuilt from the integer c as 64 c + round(63 c / 1023),
    // each value is a whole number of steps, half a step from any rounding boundary.
    float3 code = round(saturate(s.rgb) * 1023.0);
    float3 wide = 64.0 * code + round(code * (63.0 / 1023.0));
    float3 kept = wide / 65535.0;

    // Both results are finite, so the weights pick one of them exactly.
    float fromPq = (float)(gMode < 2.5);
    return float4(kept * fromPq + encoded * (1.0 - fromPq), 1.0);
}
