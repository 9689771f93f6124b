// Swapping one object's method table for a copy with one method replaced.
#include "support/MethodFailure.h"

#include <cstring>
#include <utility>

namespace {

// Slots counted from IUnknown's three. ID3D11DeviceContext: ID3D11DeviceChild's four, then
// VSSetConstantBuffers, PSSetShaderResources, PSSetShader, PSSetSamplers, VSSetShader,
// DrawIndexed, Draw, Map; 115 methods in all, and the code under test calls no later interface.
constexpr int kContextSlots = 115;
constexpr int kMapSlot = 14;
// ID3D11Device: CreateBuffer, CreateTexture1D, CreateTexture2D; 43 methods in all.
constexpr int kDeviceSlots = 43;
constexpr int kCreateTexture2DSlot = 5;

using MapFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP,
                                          UINT, D3D11_MAPPED_SUBRESOURCE*);
using CreateTexture2DFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*,
                                                      const D3D11_SUBRESOURCE_DATA*,
                                                      ID3D11Texture2D**);

MapFailure* gMapFailure = nullptr;
MapFn gRealMap = nullptr;
TextureCreationFailure* gTextureFailure = nullptr;
CreateTexture2DFn gRealCreateTexture2D = nullptr;

HRESULT STDMETHODCALLTYPE RefusingMap(ID3D11DeviceContext* self, ID3D11Resource* resource,
                                      UINT subresource, D3D11_MAP type, UINT flags,
                                      D3D11_MAPPED_SUBRESOURCE* mapped) {
    if (gMapFailure != nullptr && gMapFailure->refuse && gMapFailure->refuse(type)) {
        ++gMapFailure->refused;
        if (mapped != nullptr) {
            *mapped = D3D11_MAPPED_SUBRESOURCE{};
        }
        return E_OUTOFMEMORY;
    }
    return gRealMap(self, resource, subresource, type, flags, mapped);
}

HRESULT STDMETHODCALLTYPE RefusingCreateTexture2D(ID3D11Device* self,
                                                  const D3D11_TEXTURE2D_DESC* desc,
                                                  const D3D11_SUBRESOURCE_DATA* data,
                                                  ID3D11Texture2D** texture) {
    if (gTextureFailure != nullptr && desc != nullptr && gTextureFailure->refuse &&
        gTextureFailure->refuse(*desc)) {
        ++gTextureFailure->refused;
        if (texture != nullptr) {
            *texture = nullptr;
        }
        return E_OUTOFMEMORY;
    }
    return gRealCreateTexture2D(self, desc, data, texture);
}

} // namespace

VtableSwap::VtableSwap(IUnknown* object, int slots, int slot, void* replacement, void** original)
    : object_(object), table_(new void*[static_cast<std::size_t>(slots)]) {
    originalTable_ = *reinterpret_cast<void* const**>(object_);
    std::memcpy(table_, originalTable_, sizeof(void*) * static_cast<std::size_t>(slots));
    *original = table_[slot];
    table_[slot] = replacement;
    *reinterpret_cast<void**>(object_) = table_;
}

VtableSwap::~VtableSwap() {
    *reinterpret_cast<void* const**>(object_) = originalTable_;
    delete[] table_;
}

MapFailure::MapFailure(ID3D11DeviceContext* context, std::function<bool(D3D11_MAP type)> refuse)
    : refuse(std::move(refuse)),
      swap_(context, kContextSlots, kMapSlot, reinterpret_cast<void*>(&RefusingMap),
            reinterpret_cast<void**>(&gRealMap)) {
    gMapFailure = this;
}

MapFailure::~MapFailure() {
    gMapFailure = nullptr;
}

TextureCreationFailure::TextureCreationFailure(
    ID3D11Device* device, std::function<bool(const D3D11_TEXTURE2D_DESC& desc)> refuse)
    : refuse(std::move(refuse)), swap_(device, kDeviceSlots, kCreateTexture2DSlot,
                                       reinterpret_cast<void*>(&RefusingCreateTexture2D),
                                       reinterpret_cast<void**>(&gRealCreateTexture2D)) {
    gTextureFailure = this;
}

TextureCreationFailure::~TextureCreationFailure() {
    gTextureFailure = nullptr;
}
