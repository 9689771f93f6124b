// Makes one method of one real Direct3D object fail on request, for paths that Wine never
// refuses by itself: mapping a texture for reading and creating a staging texture.
#pragma once

#include <d3d11.h>

#include <functional>

// While a guard lives, the object gets a copy of its method table with that one method
// replaced; calls the predicate refuses return E_OUTOFMEMORY, all others reach the real object.
// Only that object changes, and only until the guard ends. One guard of each kind at a time.
class VtableSwap {
  public:
    VtableSwap(IUnknown* object, int slots, int slot, void* replacement, void** original);
    ~VtableSwap();
    VtableSwap(const VtableSwap&) = delete;
    VtableSwap& operator=(const VtableSwap&) = delete;

  private:
    IUnknown* object_;
    void* const* originalTable_;
    void** table_;
};

// ID3D11DeviceContext::Map.
class MapFailure {
  public:
    MapFailure(ID3D11DeviceContext* context, std::function<bool(D3D11_MAP type)> refuse);
    ~MapFailure();
    int refused = 0;
    std::function<bool(D3D11_MAP type)> refuse;

  private:
    VtableSwap swap_;
};

// ID3D11Device::CreateTexture2D.
class TextureCreationFailure {
  public:
    TextureCreationFailure(ID3D11Device* device,
                           std::function<bool(const D3D11_TEXTURE2D_DESC& desc)> refuse);
    ~TextureCreationFailure();
    int refused = 0;
    std::function<bool(const D3D11_TEXTURE2D_DESC& desc)> refuse;

  private:
    VtableSwap swap_;
};
