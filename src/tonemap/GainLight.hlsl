// ZUNO gain map light: one full-screen triangle over the gain map's pixels, each the mean BT.709
// luminance in nits of its 2 x 2 block of the upright frame, every channel at most the peak, for
// an R32_FLOAT target half the image's size (rounded up). The writer divides it by the base
// image's light. The constants, the frame, the decoding and VSMain come from FullScreenPass.hlsl.

// One upright pixel's luminance, p its centre in pixels, weighted 0 outside the image.
float PixelLight(float2 p)
{
    float4 s = gSrc.Sample(gSmp, FrameUv(p / gImageSize));
    // scRGB as the PQ original stores it: BT.2020 light within PQ's range; PQ frames as they are.
    // The same branch for every pixel, so that scRGB frames pay for no pow.
    float3 nits;
    if (gMode > 2.5)
    {
        nits = min(max(mul(kBt709To2020, s.rgb * 80.0), 0.0), 10000.0);
    }
    else
    {
        nits = PQtoNits(saturate(s.rgb));
    }
    float3 shown = min(max(mul(kBt2020To709, nits), 0.0), gPeakNits);
    float inside = (float)(p.x < gImageSize.x) * (float)(p.y < gImageSize.y);
    return inside * dot(float3(0.2126, 0.7152, 0.0722), shown);
}

float4 PSMain(VSOut i) : SV_Target
{
    // The block's top-left pixel centre; a block on the right or bottom edge of an odd-sized
    // image holds fewer pixels, and the mean is over those.
    float2 p = 2.0 * i.pos.xy - 0.5;
    float sum = PixelLight(p) + PixelLight(p + float2(1.0, 0.0)) + PixelLight(p + float2(0.0, 1.0)) +
                PixelLight(p + float2(1.0, 1.0));
    float2 count = float2(1.0, 1.0) + float2((float)(p.x + 1.0 < gImageSize.x),
                                             (float)(p.y + 1.0 < gImageSize.y));
    return float4(sum / (count.x * count.y), 0.0, 0.0, 1.0);
}
