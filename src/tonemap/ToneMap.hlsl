// ZUNO tone-mapper: one full-screen triangle; HDR desktops (PQ or linear scRGB) become 8-bit sRGB,
// SDR desktops pass through. The render pass picks gMode from the frame's format. The constants,
// the frame and VSMain come from FullScreenPass.hlsl, which the build puts before this text.

// BT.2020 to BT.709 primaries, rows applied to R, G, B.
static const float3x3 kBt2020To709 = {
     1.6604910, -0.5876411, -0.0728499,
    -0.1245505,  1.1328999, -0.0083494,
    -0.0181508, -0.1005789,  1.1187297
};

// PQ code values to absolute luminance in nits; the floor keeps the division finite near 1.0.
float3 PQtoNits(float3 e)
{
    float3 p = pow(max(e, 0.0), 1.0 / m2);
    float3 num = max(p - c1, 0.0);
    float3 den = max(c2 - c3 * p, 1e-5);
    return pow(num / den, 1.0 / m1) * 10000.0;
}

float3 ToSRGB(float3 c)
{
    c = saturate(c);
    float3 lo = 12.92 * c;
    float3 hi = 1.055 * pow(c, 1.0 / 2.4) - 0.055;
    return float3(c.r <= 0.0031308 ? lo.r : hi.r,
                  c.g <= 0.0031308 ? lo.g : hi.g,
                  c.b <= 0.0031308 ? lo.b : hi.b);
}

float4 PSMain(VSOut i) : SV_Target
{
    float4 s = gSrc.Sample(gSmp, i.uv);
    // Raw copy, for storing a rotated 8-bit frame upright: the texel as it is, alpha included.
    if (gMode < -0.5)
    {
        return s;
    }
    if (gMode < 1.5)
    {
        return float4(s.rgb, 1.0);
    }

    // Linear light in multiples of SDR white.
    float3 c;
    if (gMode > 2.5)
    {
        c = s.rgb * 80.0 / gWhiteNits;
    }
    else
    {
        c = mul(kBt2020To709, PQtoNits(s.rgb)) / gWhiteNits;
    }
    // Out-of-gamut (negative) components would meet the curve's pole at -1 and turn bright below it.
    c = max(c, 0.0);
    c = c * gExposure;

    // Extended Reinhard with the display's peak as white point: c = w maps to 1.
    float w = max(gPeakNits / gWhiteNits, 1.0);
    float3 t = c * (1.0 + c / (w * w)) / (1.0 + c);

    // Pull the brightest highlights towards grey so saturated colours keep their shape.
    float mx = max(t.r, max(t.g, t.b));
    float l = 0.2126 * t.r + 0.7152 * t.g + 0.0722 * t.b;
    float k = saturate((mx - 0.8) * 0.6);
    t = t + (l - t) * k;

    float3 o = ToSRGB(t);

    // Half-step dither against banding; depends on the pixel position only.
    float h = frac(sin(12.9898 * i.pos.x + 78.233 * i.pos.y) * 43758.5453);
    o = o + (h - 0.5) / 255.0;
    return float4(saturate(o), 1.0);
}
