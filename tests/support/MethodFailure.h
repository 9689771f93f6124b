// Makes chosen methods of one real Direct3D object fail on request, for paths that Wine never
// refuses by itself: mapping for reading, creating textures and views.
#pragma once

#include <d3d11.h>

#include <functional>
#include <initializer_list>

// While a guard lives, the object gets a copy of its method table with some methods replaced;
// calls the predicate refuses return E_OUTOFMEMORY, all others reach the real object. Only that
// object changes, and only until the guard ends. One guard of each kind at a time.
class VtableSwap {
  public:
    struct Replacement {
        int slot;
        void* function;
        void** original; // receives the real method
    };
    VtableSwap(IUnknown* object, int slots, std::initializer_list<Replacement> replacements);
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
    MapFailure(ID3D11DeviceContext* context, std::function<bool(D3D11_MAP type)> refuseMap);
    ~MapFailure();
    int refused = 0;
    std::function<bool(D3D11_MAP type)> refuse;

  private:
    VtableSwap swap_;
};

// ID3D11Device::CreateTexture2D, CreateShaderResourceView and CreateRenderTargetView, with the
// creations that went through counted.
class DeviceCreationFailure {
  public:
    enum class Call { Texture2D, ShaderResourceView, RenderTargetView };
    // textureDesc is the description of a CreateTexture2D call, null for the views.
    using Refuse = std::function<bool(Call call, const D3D11_TEXTURE2D_DESC* textureDesc)>;

    DeviceCreationFailure(ID3D11Device* device, Refuse refuseCall);
    ~DeviceCreationFailure();
    int refused = 0;
    int textures = 0; // successful creations, by kind
    int srvs = 0;
    int rtvs = 0;
    Refuse refuse;

  private:
    VtableSwap swap_;
};
