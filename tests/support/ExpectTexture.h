// Checks a texture's whole description against what the tool asks for: one level, one slice,
// no multisampling and no misc flags, with the given size, format, usage and access.
#pragma once

#include <gtest/gtest.h>

#include <d3d11.h>

inline void ExpectTexture(ID3D11Texture2D* texture, UINT width, UINT height, DXGI_FORMAT format,
                          D3D11_USAGE usage, UINT bind, UINT cpu) {
    ASSERT_NE(texture, nullptr);
    D3D11_TEXTURE2D_DESC d = {};
    texture->GetDesc(&d);
    EXPECT_EQ(d.Width, width);
    EXPECT_EQ(d.Height, height);
    EXPECT_EQ(d.MipLevels, 1u);
    EXPECT_EQ(d.ArraySize, 1u);
    EXPECT_EQ(d.Format, format);
    EXPECT_EQ(d.SampleDesc.Count, 1u);
    EXPECT_EQ(d.Usage, usage);
    EXPECT_EQ(d.BindFlags, bind);
    EXPECT_EQ(d.CPUAccessFlags, cpu);
    EXPECT_EQ(d.MiscFlags, 0u);
}
