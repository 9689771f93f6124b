// The description of a plain 2D texture as the tool makes them: one level, one slice, no
// multisampling, no misc flags; every field filled.
#pragma once

#include <d3d11.h>

inline D3D11_TEXTURE2D_DESC TextureDesc(UINT width, UINT height, DXGI_FORMAT format,
                                        D3D11_USAGE usage, UINT bindFlags, UINT cpuAccessFlags) {
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = usage;
    desc.BindFlags = bindFlags;
    desc.CPUAccessFlags = cpuAccessFlags;
    desc.MiscFlags = 0;
    return desc;
}
