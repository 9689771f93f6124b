// Swapping one object's method table for a copy with some methods replaced.
#include "support/MethodFailure.h"

#include <cstring>
#include <utility>

namespace {

// Slots counted from IUnknown's three. ID3D11DeviceContext: ID3D11DeviceChild's four, then
// VSSetConstantBuffers, PSSetShaderResources, PSSetShader, PSSetSamplers, VSSetShader,
// DrawIndexed, Draw, Map; 115 methods in all, and the code under test calls no later interface.
constexpr int kContextSlots = 115;
// Slots are zero-based: IUnknown takes 0 to 2, ID3D11DeviceChild 3 to 6, and Map is the eighth
// method after them, at 14. A wrong number would put the replacement in the place of a method with
// another signature.
constexpr int kMapSlot = 14;
// ID3D11Device: CreateBuffer, CreateTexture1D, CreateTexture2D, CreateTexture3D,
// CreateShaderResourceView, CreateUnorderedAccessView, CreateRenderTargetView; 43 methods in all.
constexpr int kDeviceSlots = 43;
// ID3D11Device derives straight from IUnknown, so its own methods start at slot 3: CreateBuffer 3,
// CreateTexture1D 4, CreateTexture2D 5.
constexpr int kCreateTexture2DSlot = 5;
constexpr int kCreateShaderResourceViewSlot = 7;
constexpr int kCreateRenderTargetViewSlot = 9;
constexpr int kCreateBufferSlot = 3;
constexpr int kGetDeviceRemovedReasonSlot = 39;

using MapFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP,
                                          UINT, D3D11_MAPPED_SUBRESOURCE*);
using CreateTexture2DFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*,
                                                      const D3D11_SUBRESOURCE_DATA*,
                                                      ID3D11Texture2D**);
using CreateSrvFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, ID3D11Resource*,
                                                const D3D11_SHADER_RESOURCE_VIEW_DESC*,
                                                ID3D11ShaderResourceView**);
using CreateRtvFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, ID3D11Resource*,
                                                const D3D11_RENDER_TARGET_VIEW_DESC*,
                                                ID3D11RenderTargetView**);

// A replacement is called with the method's own parameters and can't be handed its guard, so it
// finds the live guard and the real method through these globals. That is why only one guard of
// each kind may live at a time.
MapFailure* gMapFailure = nullptr;
MapFn gRealMap = nullptr;
DeviceCreationFailure* gCreationFailure = nullptr;
CreateTexture2DFn gRealCreateTexture2D = nullptr;
CreateSrvFn gRealCreateSrv = nullptr;
CreateRtvFn gRealCreateRtv = nullptr;

HRESULT STDMETHODCALLTYPE RefusingMap(ID3D11DeviceContext* self, ID3D11Resource* resource,
                                      UINT subresource, D3D11_MAP type, UINT flags,
                                      D3D11_MAPPED_SUBRESOURCE* mapped) {
    // Calling an empty std::function would throw, so it is tested first and means that nothing is
    // refused. With no guard set, as while one is being built or torn down, calls pass too.
    if (gMapFailure != nullptr && gMapFailure->refuse && gMapFailure->refuse(type)) {
        ++gMapFailure->refused;
        if (mapped != nullptr) {
            *mapped = D3D11_MAPPED_SUBRESOURCE{};
        }
        return E_OUTOFMEMORY;
    }
    return gRealMap(self, resource, subresource, type, flags, mapped);
}

// Refuses the call when asked to, clearing its out-parameter; otherwise makes it and counts a
// success in counter.
template <typename T, typename Make>
HRESULT Create(DeviceCreationFailure::Call call, const D3D11_TEXTURE2D_DESC* desc, T** out,
               int DeviceCreationFailure::*counter, Make make) {
    DeviceCreationFailure* failure = gCreationFailure;
    if (failure != nullptr && failure->refuse && failure->refuse(call, desc)) {
        ++failure->refused;
        if (out != nullptr) {
            *out = nullptr;
        }
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = make();
    // Only successes count: when the real device itself fails, its HRESULT is returned and neither
    // refused nor the counter moves.
    if (failure != nullptr && SUCCEEDED(hr)) {
        ++(failure->*counter);
    }
    return hr;
}

// The three creation replacements differ in the Call value, the counter and the real method. The
// lambda captures the arguments by reference, which holds because Create runs it before returning.
HRESULT STDMETHODCALLTYPE RefusingCreateTexture2D(ID3D11Device* self,
                                                  const D3D11_TEXTURE2D_DESC* desc,
                                                  const D3D11_SUBRESOURCE_DATA* data,
                                                  ID3D11Texture2D** texture) {
    return Create(DeviceCreationFailure::Call::Texture2D, desc, texture,
                  &DeviceCreationFailure::textures,
                  [&] { return gRealCreateTexture2D(self, desc, data, texture); });
}

HRESULT STDMETHODCALLTYPE RefusingCreateSrv(ID3D11Device* self, ID3D11Resource* resource,
                                            const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                            ID3D11ShaderResourceView** view) {
    return Create(DeviceCreationFailure::Call::ShaderResourceView, nullptr, view,
                  &DeviceCreationFailure::srvs,
                  [&] { return gRealCreateSrv(self, resource, desc, view); });
}

HRESULT STDMETHODCALLTYPE RefusingCreateRtv(ID3D11Device* self, ID3D11Resource* resource,
                                            const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                            ID3D11RenderTargetView** view) {
    return Create(DeviceCreationFailure::Call::RenderTargetView, nullptr, view,
                  &DeviceCreationFailure::rtvs,
                  [&] { return gRealCreateRtv(self, resource, desc, view); });
}

using CreateBufferFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_BUFFER_DESC*,
                                                   const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer**);
using RemovedReasonFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*);

// DeviceRemoval has saved methods of its own, so that it can share an object with a
// DeviceCreationFailure or MapFailure. With shared variables the later guard would save the
// earlier one's replacement over the real method, and that replacement would then call itself.
DeviceRemoval* gRemoval = nullptr;
ID3D11Device* gRemovableDevice = nullptr;
CreateBufferFn gRemovableCreateBuffer = nullptr;
CreateTexture2DFn gRemovableCreateTexture2D = nullptr;
CreateSrvFn gRemovableCreateSrv = nullptr;
CreateRtvFn gRemovableCreateRtv = nullptr;
RemovedReasonFn gRemovableReason = nullptr;
MapFn gRemovableMap = nullptr;

// True, with out cleared, when the guard has removed its device: the call then answers
// DXGI_ERROR_DEVICE_REMOVED, whatever the cause.
template <typename T> bool Removed(T** out) {
    if (gRemoval == nullptr || SUCCEEDED(gRemoval->reason)) {
        return false;
    }
    ++gRemoval->refused;
    if (out != nullptr) {
        *out = nullptr;
    }
    return true;
}

HRESULT STDMETHODCALLTYPE RemovableCreateBuffer(ID3D11Device* self, const D3D11_BUFFER_DESC* desc,
                                                const D3D11_SUBRESOURCE_DATA* data,
                                                ID3D11Buffer** buffer) {
    return Removed(buffer) ? DXGI_ERROR_DEVICE_REMOVED
                           : gRemovableCreateBuffer(self, desc, data, buffer);
}

HRESULT STDMETHODCALLTYPE RemovableCreateTexture2D(ID3D11Device* self,
                                                   const D3D11_TEXTURE2D_DESC* desc,
                                                   const D3D11_SUBRESOURCE_DATA* data,
                                                   ID3D11Texture2D** texture) {
    return Removed(texture) ? DXGI_ERROR_DEVICE_REMOVED
                            : gRemovableCreateTexture2D(self, desc, data, texture);
}

HRESULT STDMETHODCALLTYPE RemovableCreateSrv(ID3D11Device* self, ID3D11Resource* resource,
                                             const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) {
    return Removed(view) ? DXGI_ERROR_DEVICE_REMOVED
                         : gRemovableCreateSrv(self, resource, desc, view);
}

HRESULT STDMETHODCALLTYPE RemovableCreateRtv(ID3D11Device* self, ID3D11Resource* resource,
                                             const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                             ID3D11RenderTargetView** view) {
    return Removed(view) ? DXGI_ERROR_DEVICE_REMOVED
                         : gRemovableCreateRtv(self, resource, desc, view);
}

// Gives the cause handed to Remove, such as DXGI_ERROR_DEVICE_HUNG, where the refused calls answer
// DXGI_ERROR_DEVICE_REMOVED. Asking for it does not raise refused.
HRESULT STDMETHODCALLTYPE RemovableReason(ID3D11Device* self) {
    return gRemoval != nullptr && FAILED(gRemoval->reason) ? gRemoval->reason
                                                           : gRemovableReason(self);
}

HRESULT STDMETHODCALLTYPE RemovableMap(ID3D11DeviceContext* self, ID3D11Resource* resource,
                                       UINT subresource, D3D11_MAP type, UINT flags,
                                       D3D11_MAPPED_SUBRESOURCE* mapped) {
    if (gRemoval != nullptr) {
        ++gRemoval->maps;
        // The countdown moves only while removeAtMap holds a failure, as && otherwise stops before
        // the decrement. With mapsBefore 2 the first Map sees 2 and the second 1, and both pass;
        // the third sees 0, removes the device and is refused by the test below.
        if (FAILED(gRemoval->removeAtMap) && gRemoval->mapsBeforeRemoval-- == 0) {
            gRemoval->Remove(gRemoval->removeAtMap);
            gRemoval->removeAtMap = S_OK;
        }
    }
    if (gRemoval != nullptr && FAILED(gRemoval->reason)) {
        ++gRemoval->refused;
        if (mapped != nullptr) {
            *mapped = D3D11_MAPPED_SUBRESOURCE{};
        }
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    return gRemovableMap(self, resource, subresource, type, flags, mapped);
}

// GetImmediateContext adds a reference, which passes to the caller; DeviceRemoval leaves its
// release to Held.
ID3D11DeviceContext* ImmediateContextOf(ID3D11Device* device) {
    ID3D11DeviceContext* context = nullptr;
    device->GetImmediateContext(&context);
    return context;
}

// Lets VtableSwap store a real method of whatever signature through a void**. This relies on
// function and object pointers having the same size and form, as they do on Windows.
template <typename Fn> void** Slot(Fn* original) {
    return reinterpret_cast<void**>(original);
}

} // namespace

// Builds the altered table in full before the object points to it. The object's first word is its
// table pointer, and objects of one class normally share a table, so a copy keeps the change to
// this object. slots must not exceed the real table, which is read to that length, and must cover
// each method called on the object, since a call past it would read beyond the copy.
VtableSwap::VtableSwap(IUnknown* object, int slots, std::initializer_list<Replacement> replacements)
    : object_(object), table_(new void*[static_cast<std::size_t>(slots)]) {
    originalTable_ = *reinterpret_cast<void* const**>(object_);
    std::memcpy(table_, originalTable_, sizeof(void*) * static_cast<std::size_t>(slots));
    for (const Replacement& r : replacements) {
        *r.original = table_[r.slot];
        // The slot is overwritten only after its method was saved. If another guard already sits
        // on the object, the saved method is that guard's replacement and the calls chain: a
        // MapFailure made after a DeviceRemoval on the same context forwards to RemovableMap.
        table_[r.slot] = r.function;
    }
    *reinterpret_cast<void**>(object_) = table_;
}

// Writes into the object, which must still be alive. Guards on one object must end in reverse
// order of their making; otherwise the later one would put back the earlier one's table, already
// deleted.
VtableSwap::~VtableSwap() {
    *reinterpret_cast<void* const**>(object_) = originalTable_;
    delete[] table_;
}

MapFailure::MapFailure(ID3D11DeviceContext* context, std::function<bool(D3D11_MAP type)> refuseMap)
    : refuse(std::move(refuseMap)),
      swap_(context, kContextSlots,
            {{kMapSlot, reinterpret_cast<void*>(&RefusingMap), Slot(&gRealMap)}}) {
    gMapFailure = this;
}

MapFailure::~MapFailure() {
    // Comes before swap_ is destroyed and restores the table; until then RefusingMap forwards each
    // call without touching this guard.
    gMapFailure = nullptr;
}

DeviceCreationFailure::DeviceCreationFailure(ID3D11Device* device, Refuse refuseCall)
    : refuse(std::move(refuseCall)),
      swap_(device, kDeviceSlots,
            {{kCreateTexture2DSlot, reinterpret_cast<void*>(&RefusingCreateTexture2D),
              Slot(&gRealCreateTexture2D)},
             {kCreateShaderResourceViewSlot, reinterpret_cast<void*>(&RefusingCreateSrv),
              Slot(&gRealCreateSrv)},
             {kCreateRenderTargetViewSlot, reinterpret_cast<void*>(&RefusingCreateRtv),
              Slot(&gRealCreateRtv)}}) {
    gCreationFailure = this;
}

DeviceCreationFailure::~DeviceCreationFailure() {
    gCreationFailure = nullptr;
}

static ID3D11Device* Referenced(ID3D11Device* device) {
    device->AddRef();
    return device;
}

// Members are built in declaration order: held_ first, since contextSwap_ takes the context from
// it, then the swaps. There are two because Map belongs to the context, the creations and
// GetDeviceRemovedReason to the device.
DeviceRemoval::DeviceRemoval(ID3D11Device* device)
    : held_{Referenced(device), ImmediateContextOf(device)},
      deviceSwap_(device, kDeviceSlots,
                  {{kCreateBufferSlot, reinterpret_cast<void*>(&RemovableCreateBuffer),
                    Slot(&gRemovableCreateBuffer)},
                   {kCreateTexture2DSlot, reinterpret_cast<void*>(&RemovableCreateTexture2D),
                    Slot(&gRemovableCreateTexture2D)},
                   {kCreateShaderResourceViewSlot, reinterpret_cast<void*>(&RemovableCreateSrv),
                    Slot(&gRemovableCreateSrv)},
                   {kCreateRenderTargetViewSlot, reinterpret_cast<void*>(&RemovableCreateRtv),
                    Slot(&gRemovableCreateRtv)},
                   {kGetDeviceRemovedReasonSlot, reinterpret_cast<void*>(&RemovableReason),
                    Slot(&gRemovableReason)}}),
      contextSwap_(held_.context, kContextSlots,
                   {{kMapSlot, reinterpret_cast<void*>(&RemovableMap), Slot(&gRemovableMap)}}) {
    gRemoval = this;
    gRemovableDevice = device;
}

DeviceRemoval::~DeviceRemoval() {
    // With gRemoval null the replacements forward again. The members then go in reverse order,
    // contextSwap_, deviceSwap_ and last held_, whose references keep both objects alive while
    // their tables are put back.
    gRemoval = nullptr;
    gRemovableDevice = nullptr;
}

DeviceRemoval::Held::~Held() {
    context->Release();
    device->Release();
}

HRESULT RemovedResultOf(const IUnknown* device) {
    // Compares addresses without querying for identity, so device must be the very pointer the
    // guard was given; any other pointer, or null, answers S_OK.
    if (gRemoval == nullptr || device == nullptr ||
        device != static_cast<const IUnknown*>(gRemovableDevice) || SUCCEEDED(gRemoval->reason)) {
        return S_OK;
    }
    return DXGI_ERROR_DEVICE_REMOVED;
}

namespace {

// Null while no check lives; AllOwn then passes each call without counting it.
ForeignObjectCheck* gForeignCheck = nullptr;

// The context's setters of an array of objects, and of a shader.
template <typename T>
using SetArrayFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, UINT, UINT, T* const*);
template <typename T>
using SetShaderFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, T*, ID3D11ClassInstance* const*,
                                             UINT);
using UnmapFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT);
using SetTargetsFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, UINT,
                                              ID3D11RenderTargetView* const*,
                                              ID3D11DepthStencilView*);
using CopyResourceFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*,
                                                ID3D11Resource*);

// ID3D11DeviceContext slots, counted as above.
constexpr int kVsSetConstantBuffersSlot = 7;
constexpr int kPsSetShaderResourcesSlot = 8;
constexpr int kPsSetShaderSlot = 9;
constexpr int kPsSetSamplersSlot = 10;
constexpr int kVsSetShaderSlot = 11;
constexpr int kUnmapSlot = 15;
constexpr int kPsSetConstantBuffersSlot = 16;
constexpr int kOmSetRenderTargetsSlot = 33;
constexpr int kCopyResourceSlot = 47;

// The real methods, saved by Watch. The watched contexts share these variables and each Watch
// writes them anew, so the contexts must come from one implementation with the same methods.
SetArrayFn<ID3D11Buffer> gCheckedVsBuffers = nullptr;
SetArrayFn<ID3D11ShaderResourceView> gCheckedPsViews = nullptr;
SetShaderFn<ID3D11PixelShader> gCheckedPsShader = nullptr;
SetArrayFn<ID3D11SamplerState> gCheckedPsSamplers = nullptr;
SetShaderFn<ID3D11VertexShader> gCheckedVsShader = nullptr;
MapFn gCheckedMap = nullptr;
UnmapFn gCheckedUnmap = nullptr;
SetArrayFn<ID3D11Buffer> gCheckedPsBuffers = nullptr;
SetTargetsFn gCheckedTargets = nullptr;
CopyResourceFn gCheckedCopy = nullptr;

// True when every object given belongs to self's device; a call that is not counts as foreign.
bool AllOwn(ID3D11DeviceContext* self, std::initializer_list<ID3D11DeviceChild*> objects) {
    if (gForeignCheck == nullptr) {
        return true;
    }
    ++gForeignCheck->checked;
    ID3D11Device* own = nullptr;
    // GetDevice adds a reference to the device it returns, hence the Release calls below, which
    // also cover objects that come after a mismatch.
    self->GetDevice(&own);
    bool all = true;
    for (ID3D11DeviceChild* object : objects) {
        // Null unbinds and belongs to no device, so it is accepted.
        if (object == nullptr) {
            continue;
        }
        ID3D11Device* device = nullptr;
        object->GetDevice(&device);
        all = all && device == own;
        if (device != nullptr) {
            device->Release();
        }
    }
    if (own != nullptr) {
        own->Release();
    }
    // Adds 1 however many of the objects are foreign, as for a copy between two foreign resources.
    if (!all) {
        ++gForeignCheck->foreign;
    }
    return all;
}

// Gives each element its own AllOwn call, so checked and foreign grow by element: three views, two
// of them foreign, add 3 and 2. A null array or a count of 0 adds nothing and passes.
template <typename T> bool AllOwnOf(ID3D11DeviceContext* self, UINT count, T* const* objects) {
    bool all = true;
    for (UINT i = 0; objects != nullptr && i < count; ++i) {
        // AllOwn stands left of && so that elements after a foreign one are still checked and
        // counted.
        all = AllOwn(self, {objects[i]}) && all;
    }
    return all;
}

// Passes the call on to *original only when every object belongs to the context's device.
template <typename T, SetArrayFn<T>* original>
void STDMETHODCALLTYPE CheckedArray(ID3D11DeviceContext* self, UINT start, UINT count,
                                    T* const* objects) {
    if (AllOwnOf(self, count, objects)) {
        (*original)(self, start, count, objects);
    }
}

// The variable holding the real method is a template argument, which gives each slot a function of
// its own; a shared function could not tell which slot it was called through. Class instances are
// passed on unchecked.
template <typename T, SetShaderFn<T>* original>
void STDMETHODCALLTYPE CheckedShader(ID3D11DeviceContext* self, T* shader,
                                     ID3D11ClassInstance* const* instances, UINT count) {
    if (AllOwn(self, {shader})) {
        (*original)(self, shader, instances, count);
    }
}

// Map returns a result, so a refusal can be reported. The void setters can only drop the call,
// which leaves the earlier binding in place.
HRESULT STDMETHODCALLTYPE CheckedMap(ID3D11DeviceContext* self, ID3D11Resource* resource,
                                     UINT subresource, D3D11_MAP type, UINT flags,
                                     D3D11_MAPPED_SUBRESOURCE* mapped) {
    if (!AllOwn(self, {resource})) {
        if (mapped != nullptr) {
            *mapped = D3D11_MAPPED_SUBRESOURCE{};
        }
        return E_INVALIDARG;
    }
    return gCheckedMap(self, resource, subresource, type, flags, mapped);
}

void STDMETHODCALLTYPE CheckedUnmap(ID3D11DeviceContext* self, ID3D11Resource* resource,
                                    UINT subresource) {
    if (AllOwn(self, {resource})) {
        gCheckedUnmap(self, resource, subresource);
    }
}

void STDMETHODCALLTYPE CheckedTargets(ID3D11DeviceContext* self, UINT count,
                                      ID3D11RenderTargetView* const* views,
                                      ID3D11DepthStencilView* depth) {
    // A foreign view ends the test, and depth is then neither checked nor counted. A null depth
    // passes but still adds 1 to checked.
    if (AllOwnOf(self, count, views) && AllOwn(self, {depth})) {
        gCheckedTargets(self, count, views, depth);
    }
}

void STDMETHODCALLTYPE CheckedCopy(ID3D11DeviceContext* self, ID3D11Resource* to,
                                   ID3D11Resource* from) {
    if (AllOwn(self, {to, from})) {
        gCheckedCopy(self, to, from);
    }
}

} // namespace

ForeignObjectCheck::ForeignObjectCheck() {
    gForeignCheck = this;
}

ForeignObjectCheck::~ForeignObjectCheck() {
    gForeignCheck = nullptr;
    // The tables go back before the contexts may go.
    while (!swaps_.empty()) {
        // Taken from the back, so the tables are put back in reverse order of the Watch calls.
        swaps_.pop_back();
    }
    for (ID3D11DeviceContext* context : contexts_) {
        context->Release();
    }
}

// Give each context only once: a second Watch would save the checking functions as the real
// methods, and they would call themselves.
void ForeignObjectCheck::Watch(ID3D11DeviceContext* context) {
    // VtableSwap holds no reference itself; this one keeps the context alive until the destructor
    // has put its table back.
    context->AddRef();
    contexts_.push_back(context);
    swaps_.push_back(std::make_unique<VtableSwap>(
        context, kContextSlots,
        std::initializer_list<VtableSwap::Replacement>{
            {kVsSetConstantBuffersSlot,
             reinterpret_cast<void*>(&CheckedArray<ID3D11Buffer, &gCheckedVsBuffers>),
             Slot(&gCheckedVsBuffers)},
            {kPsSetShaderResourcesSlot,
             reinterpret_cast<void*>(&CheckedArray<ID3D11ShaderResourceView, &gCheckedPsViews>),
             Slot(&gCheckedPsViews)},
            {kPsSetShaderSlot,
             reinterpret_cast<void*>(&CheckedShader<ID3D11PixelShader, &gCheckedPsShader>),
             Slot(&gCheckedPsShader)},
            {kPsSetSamplersSlot,
             reinterpret_cast<void*>(&CheckedArray<ID3D11SamplerState, &gCheckedPsSamplers>),
             Slot(&gCheckedPsSamplers)},
            {kVsSetShaderSlot,
             reinterpret_cast<void*>(&CheckedShader<ID3D11VertexShader, &gCheckedVsShader>),
             Slot(&gCheckedVsShader)},
            {kMapSlot, reinterpret_cast<void*>(&CheckedMap), Slot(&gCheckedMap)},
            {kUnmapSlot, reinterpret_cast<void*>(&CheckedUnmap), Slot(&gCheckedUnmap)},
            {kPsSetConstantBuffersSlot,
             reinterpret_cast<void*>(&CheckedArray<ID3D11Buffer, &gCheckedPsBuffers>),
             Slot(&gCheckedPsBuffers)},
            {kOmSetRenderTargetsSlot, reinterpret_cast<void*>(&CheckedTargets),
             Slot(&gCheckedTargets)},
            {kCopyResourceSlot, reinterpret_cast<void*>(&CheckedCopy), Slot(&gCheckedCopy)}}));
}
