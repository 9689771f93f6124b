// The fake DXGI factory and adapters.
#include "support/FakeDxgiFactory.h"

// Lets a test lay out adapters and outputs and serves them through DXGI's enumeration calls,
// counting those calls as it goes. A factory holds one reference on each added adapter, and an
// adapter one on each added output; enumeration adds another for the caller. The final release of
// either object gives back the references it holds, so letting go of the factory also ends
// adapters and outputs that nobody else references. Calls with nothing to simulate answer a fixed
// failure.
FakeAdapter::FakeAdapter() : FakeCom("FakeAdapter") {}

HRESULT STDMETHODCALLTYPE FakeAdapter::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // Clearing offerAdapter1 only refuses this query for IDXGIAdapter1; EnumAdapters1 still hands
    // out the same object through that type.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) ||
        riid == __uuidof(IDXGIAdapter) || (offerAdapter1 && riid == __uuidof(IDXGIAdapter1))) {
        AddRef();
        *object = static_cast<IDXGIAdapter1*>(this);
        return S_OK;
    }
    return NoInterface(object);
}

HRESULT STDMETHODCALLTYPE FakeAdapter::SetPrivateData(REFGUID, UINT, const void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeAdapter::SetPrivateDataInterface(REFGUID, const IUnknown*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeAdapter::GetPrivateData(REFGUID, UINT*, void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeAdapter::GetParent(REFIID, void** parent) {
    return NoInterface(parent);
}

HRESULT STDMETHODCALLTYPE FakeAdapter::EnumOutputs(UINT index, IDXGIOutput** output) {
    ++enumOutputsCalls;
    if (output == nullptr) {
        return E_INVALIDARG;
    }
    *output = nullptr;
    // DXGI_ERROR_NOT_FOUND is what ends a caller's enumeration loop: with two outputs, indexes 0
    // and 1 succeed and 2 stops it.
    if (index >= outputs_.size()) {
        return DXGI_ERROR_NOT_FOUND;
    }
    // This reference belongs to the caller, whose Release then leaves the adapter's own in place.
    outputs_[index]->AddRef();
    *output = outputs_[index];
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAdapter::GetDesc(DXGI_ADAPTER_DESC* desc) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    *desc = DXGI_ADAPTER_DESC{};
    // All other fields stay zero, so code under test can tell adapters apart here by LUID only.
    desc->AdapterLuid = luid;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAdapter::CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) {
    return DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE FakeAdapter::GetDesc1(DXGI_ADAPTER_DESC1* desc) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    *desc = DXGI_ADAPTER_DESC1{};
    desc->AdapterLuid = luid;
    desc->Flags = flags;
    return S_OK;
}

void FakeAdapter::OnFinalRelease() {
    for (FakeOutput* output : outputs_) {
        output->Release();
    }
    outputs_.clear();
}

FakeFactory::FakeFactory() : FakeCom("FakeFactory") {}

HRESULT STDMETHODCALLTYPE FakeFactory::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) ||
        riid == __uuidof(IDXGIFactory) || riid == __uuidof(IDXGIFactory1)) {
        AddRef();
        *object = static_cast<IDXGIFactory1*>(this);
        return S_OK;
    }
    return NoInterface(object);
}

HRESULT STDMETHODCALLTYPE FakeFactory::SetPrivateData(REFGUID, UINT, const void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeFactory::SetPrivateDataInterface(REFGUID, const IUnknown*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeFactory::GetPrivateData(REFGUID, UINT*, void*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeFactory::GetParent(REFIID, void** parent) {
    return NoInterface(parent);
}

HRESULT STDMETHODCALLTYPE FakeFactory::EnumAdapters(UINT index, IDXGIAdapter** adapter) {
    IDXGIAdapter1* adapter1 = nullptr;
    // Going through EnumAdapters1 means enumAdaptersCalls counts both calls. The local pointer
    // also keeps a null adapter from reaching it.
    const HRESULT hr = EnumAdapters1(index, &adapter1);
    if (adapter != nullptr) {
        *adapter = adapter1;
    } else if (adapter1 != nullptr) {
        // The caller gave no place for the pointer, so the reference just added has to be given
        // back or the adapter would leak.
        adapter1->Release();
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE FakeFactory::MakeWindowAssociation(HWND, UINT) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeFactory::GetWindowAssociation(HWND*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeFactory::CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*,
                                                       IDXGISwapChain**) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeFactory::CreateSoftwareAdapter(HMODULE, IDXGIAdapter**) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeFactory::EnumAdapters1(UINT index, IDXGIAdapter1** adapter) {
    ++enumAdaptersCalls;
    if (adapter == nullptr) {
        return E_INVALIDARG;
    }
    *adapter = nullptr;
    if (index >= adapters_.size()) {
        return DXGI_ERROR_NOT_FOUND;
    }
    adapters_[index]->AddRef();
    *adapter = adapters_[index];
    return S_OK;
}

BOOL STDMETHODCALLTYPE FakeFactory::IsCurrent() {
    ++isCurrentCalls;
    // The counter is shared, so a change shows here without touching the factory: one made at
    // generation 1 answers FALSE once the counter reads 2.
    return systemGeneration == nullptr || *systemGeneration == generation ? TRUE : FALSE;
}

void FakeFactory::OnFinalRelease() {
    // Matches the references taken over by AddAdapter. An adapter the code under test still holds
    // outlives the factory.
    for (FakeAdapter* adapter : adapters_) {
        adapter->Release();
    }
    adapters_.clear();
}
