// ZUNO tone-mapper: one full-screen triangle; HDR desktops (PQ or linear scRGB) become 8-bit sRGB,
// SDR desktops pass through; for a gain map, alpha carries each pixel's HDR light. The render pass
// picks gMode from the frame's format. The constants, the frame, the decoding of PQ and VSMain come
// from FullScreenPass.hlsl, which the build puts before this text.

float3 ToSRGB(float3 c)
{
    c = saturate(c);
    float3 lo = 12.92 * c;
    float3 hi = 1.055 * pow(c, 1.0 / 2.4) - 0.055;
    return float3(c.r <= 0.0031308 ? lo.r : hi.r,
                  c.g <= 0.0031308 ? lo.g : hi.g,
                  c.b <= 0.0031308 ? lo.b : hi.b);
}

// Extended Reinhard per channel with the display's peak as white point (c = w maps to 1), then the
// brightest highlights pulled towards grey so that saturated colours keep their shape.
float3 Reinhard(float3 c, float w)
{
    float3 t = c * (1.0 + c / (w * w)) / (1.0 + c);
    float mx = max(t.r, max(t.g, t.b));
    float l = 0.2126 * t.r + 0.7152 * t.g + 0.0722 * t.b;
    float k = saturate((mx - 0.8) * 0.6);
    return t + (l - t) * k;
}

// The knee of the natural curve on the largest channel: below it the light is stored as seen.
static const float kKnee = 0.8;

// The natural curve: the largest channel m unchanged up to the knee, above it a shoulder with
// slope 1 at the knee that reaches 1 exactly at the peak w; the colour is scaled as a whole, so
// its ratios (hue and saturation) stay. On the largest channel, not on luminance, because a
// saturated colour would clip long before its luminance reaches the knee. Past the peak it turns
// white smoothly, as a sun disc looks, instead of staying saturated.
float3 Natural(float3 c, float w)
{
    float m = max(c.r, max(c.g, c.b));
    float s = 1.0 - kKnee;
    float u = (max(m, kKnee) - kKnee) / s;
    float top = (w - kKnee) / s;
    float g = u * (1.0 + u / (top * top)) / (1.0 + u);
    float f = min(m <= kKnee ? m : kKnee + s * g, 1.0);
    float scale = m > 0.0 ? f / m : 0.0;
    float3 t = c * scale;
    float a = saturate((m - w) / (3.0 * w));
    return t + (1.0 - t) * a;
}

// The light code of a pixel for the gain map: its BT.709 luminance as the monitor showed it (seen,
// the decoded light in multiples of SDR white before the exposure), each channel at most the
// peak, as log2(luminance + offset) from black (0) to the peak (1). Written as
// log2(1 + luminance / offset) times the range's reciprocal (gLightScale): one log2 a pixel.
float LightCode(float3 seen, bool white)
{
    float w = gPeakNits / gWhiteNits;
    float light = dot(float3(0.2126, 0.7152, 0.0722), min(seen, w));
    // The brightest value a faulty swapchain hands on is shown at the peak.
    light = white ? w : light;
    return saturate(log2(1.0 + light / gLightOffset) * gLightScale);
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

    // A faulty swapchain can hand on non-finite values: NaN counts as 0, +infinity as the
    // brightest value (a white pixel), -infinity as any negative component. Tested on the bits,
    // in integers only, which no compiler's fast maths folds away as it may isnan.
    uint3 bits = asuint(s.rgb);
    // 1 for a finite component (magnitude at most FLT_MAX), 0 for NaN and either infinity.
    uint3 finiteFlag = 1u - min(max(bits & 0x7FFFFFFFu, 0x7F7FFFFFu) - 0x7F7FFFFFu, 1u);
    float3 v = asfloat(bits & (0u - finiteFlag));
    // 0 where a component is +infinity, 1 elsewhere.
    uint3 notInf = min(bits ^ 0x7F800000u, 1u);
    bool white = notInf.r * notInf.g * notInf.b == 0u;

    // Linear light in multiples of SDR white.
    float3 c;
    if (gMode > 2.5)
    {
        c = v * 80.0 / gWhiteNits;
    }
    else
    {
        c = mul(kBt2020To709, PQtoNits(v)) / gWhiteNits;
    }
    // Out-of-gamut (negative) components would meet the curve's pole at -1 and turn bright below it.
    c = max(c, 0.0);
    float3 seen = c;
    c = c * gExposure;

    // The curve's white point: the display's peak in multiples of SDR white.
    float w = max(gPeakNits / gWhiteNits, 1.0);
    float3 t;
    if (gCurve > 0.5)
    {
        t = Natural(c, w);
    }
    else
    {
        t = Reinhard(c, w);
    }
    if (white)
    {
        t = float3(1.0, 1.0, 1.0);
    }

    float3 o = ToSRGB(t);

    // Half-step dither against banding; depends on the pixel position only.
    float h = frac(sin(12.9898 * i.pos.x + 78.233 * i.pos.y) * 43758.5453);
    o = o + (h - 0.5) / 255.0;
    // The same branch for every pixel: shots without a gain map pay for no log2.
    float alpha = 1.0;
    if (gLightOffset > 0.0)
    {
        alpha = LightCode(seen, white);
    }
    return float4(saturate(o), alpha);
}
