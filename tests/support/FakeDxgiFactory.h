// A fake DXGI factory and adapters that enumerate chosen outputs, for the output lookup tests and
// the snapshots of FakeDisplaySystem.
#pragma once

#include <dxgi.h>

#include <memory>
#include <vector>

#include "support/FakeCom.h"
#include "support/FakeOutput.h"

// An adapter enumerating its outputs in the order added. AddOutput takes over the caller's
// reference; EnumOutputs hands each out with one more.
class FakeAdapter : public FakeCom<IDXGIAdapter1> {
  public:
    FakeAdapter();

    void AddOutput(FakeOutput* output) { outputs_.push_back(output); }
    // QueryInterface offers IDXGIAdapter1 (IUnknown, IDXGIObject, IDXGIAdapter always).
    bool offerAdapter1 = true;
    // What GetDesc and GetDesc1 report as AdapterLuid: the adapter's identity across factories.
    LUID luid = {};
    UINT flags = 0; // GetDesc1's Flags: DXGI_ADAPTER_FLAG_SOFTWARE for WARP
    int enumOutputsCalls = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override;
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override;
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override;
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override;

  private:
    void OnFinalRelease() override;
    std::vector<FakeOutput*> outputs_;
};

// A factory enumerating its adapters in the order added; AddAdapter takes over the reference.
// Hand it to the code under test through QueryInterface, as CreateDXGIFactory1 would.
class FakeFactory : public FakeCom<IDXGIFactory1> {
  public:
    FakeFactory();

    void AddAdapter(FakeAdapter* adapter) { adapters_.push_back(adapter); }
    int enumAdaptersCalls = 0;
    int isCurrentCalls = 0;
    // IsCurrent is TRUE while *systemGeneration equals generation (always without a system):
    // a change of the display that a FakeDisplaySystem records makes older factories stale.
    std::shared_ptr<const int> systemGeneration;
    int generation = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override;
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override;
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter** adapter) override;
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override;
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND*) override;
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown*, DXGI_SWAP_CHAIN_DESC*,
                                              IDXGISwapChain**) override;
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter**) override;
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override;
    BOOL STDMETHODCALLTYPE IsCurrent() override;

  private:
    void OnFinalRelease() override;
    std::vector<FakeAdapter*> adapters_;
};
