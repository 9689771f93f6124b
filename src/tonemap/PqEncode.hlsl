// ZUNO HDR original: one full-screen triangle turns an HDR frame into SMPTE ST 2084 (PQ) code
// values of BT.2020 light in nits, for an R16G16B16A16_UNORM target. Wine's compiler takes it.
// The constants, the frame and VSMain come from FullScreenPass.hlsl, put before this text.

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
