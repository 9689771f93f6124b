// The textures a shot is drawn into and read back from, sized to the upright image: the 8-bit
// target with its staging copy, and with the HDR original the 16-bit pair.
#pragma once

#include <d3d11.h>

#include <cstdint>

// Plain record: each interface field is null or holds one reference owned by the record.
struct ShotTargets {
    ID3D11Texture2D* targetTexture = nullptr;
    ID3D11RenderTargetView* targetRtv = nullptr;
    ID3D11Texture2D* stagingTexture = nullptr;
    // The HDR original's PQ code values in 16 bits; null without it.
    ID3D11Texture2D* hdrTargetTexture = nullptr;
    ID3D11RenderTargetView* hdrTargetRtv = nullptr;
    ID3D11Texture2D* hdrStagingTexture = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Makes the group on device for an image of width x height, with the 16-bit pair when withHdr,
// after releasing what was there. False, with the group dropped whole, when any object fails.
bool CreateShotTargets(ID3D11Device* device, std::uint32_t width, std::uint32_t height,
                       bool withHdr, ShotTargets& targets);

// Releases every object and forgets the size.
void ReleaseShotTargets(ShotTargets& targets);
