// Makes chosen methods of one real Direct3D object fail on request, for paths that Wine never
// refuses by itself: mapping for reading, creating textures and views.
#pragma once

#include <d3d11.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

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

// A device removed as a driver update or a TDR removes it, as Windows answers then: from Remove
// on, every creation on device (buffers, textures, views) and Map on its immediate context answer
// DXGI_ERROR_DEVICE_REMOVED, GetDeviceRemovedReason answers the cause (reason), and
// RemovedResultOf tells the fakes (outputs, duplications) that take the device. The guard holds a
// reference to both objects until it ends, when the device works again. One guard at a time.
class DeviceRemoval {
  public:
    explicit DeviceRemoval(ID3D11Device* device);
    ~DeviceRemoval();
    DeviceRemoval(const DeviceRemoval&) = delete;
    DeviceRemoval& operator=(const DeviceRemoval&) = delete;

    void Remove(HRESULT why = DXGI_ERROR_DEVICE_REMOVED) { reason = why; }
    // A TDR in the middle of a shot: the Map after mapsBefore more of them removes the device
    // for why and is refused.
    void RemoveAtMap(HRESULT why = DXGI_ERROR_DEVICE_REMOVED, int mapsBefore = 0) {
        removeAtMap = why;
        mapsBeforeRemoval = mapsBefore;
    }
    HRESULT reason = S_OK;
    HRESULT removeAtMap = S_OK; // set by RemoveAtMap until that Map comes
    int mapsBeforeRemoval = 0;
    int refused = 0; // calls refused as on a removed device
    int maps = 0;    // Map calls that reached the context, refused or not

  private:
    // Declared first, so that it lets the objects go after the tables went back.
    struct Held {
        ID3D11Device* device;
        ID3D11DeviceContext* context;
        ~Held();
    };
    Held held_;
    VtableSwap deviceSwap_;
    VtableSwap contextSwap_;
};

// Counts the objects of another device that reach a watched immediate context: a pipeline,
// target or frame object kept from a device that was replaced, which Windows refuses (objects of a
// removed device fail, and one device's objects are invalid on another's context). The calls that
// take objects on the shot's path (the constant buffers, shaders, views, samplers and render
// targets set, Map, Unmap, CopyResource) check each object's device; a call with a foreign object
// is counted and not made. Each watched context is held until the check ends. One at a time.
class ForeignObjectCheck {
  public:
    ForeignObjectCheck();
    ~ForeignObjectCheck();
    ForeignObjectCheck(const ForeignObjectCheck&) = delete;
    ForeignObjectCheck& operator=(const ForeignObjectCheck&) = delete;

    void Watch(ID3D11DeviceContext* context);
    int foreign = 0; // calls refused for an object of another device
    int checked = 0; // calls seen on watched contexts

  private:
    std::vector<ID3D11DeviceContext*> contexts_; // one reference each
    std::vector<std::unique_ptr<VtableSwap>> swaps_;
};

// What calls on a removed device answer, DXGI_ERROR_DEVICE_REMOVED (S_OK for every device that
// is not removed).
HRESULT RemovedResultOf(const IUnknown* device);
