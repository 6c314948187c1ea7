/*
 * Wraps configured adapters and windows in COM objects whose references point upward: an output
 * holds its adapter, an adapter its factory, and a swap chain both its factory and its device. A
 * parent therefore outlives its children, and GetParent can pass the request on to the stored
 * pointer. Adapters and outputs carry their own configuration and do not change after
 * construction, while factories and swap chains guard their changing state with a mutex.
 */
#pragma once
// DXGI objects of the software device: factories over the configured
// adapter list, adapters, outputs and swap chains.
#include <mutex>
#include <vector>
#include "Object.h"
#include "d3d11/SoftwareDevice.h"

namespace SoftwareDevice {

class DeviceImpl;
class Texture2DImpl;

class FactoryImpl final : public IDXGIFactory2, public SoftwareObject {
 public:
  FactoryImpl();
  ~FactoryImpl() override;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  HRESULT GetParent(REFIID riid, void** parent) override;
  HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override;
  HRESULT MakeWindowAssociation(HWND window, UINT flags) override;
  HRESULT GetWindowAssociation(HWND* window) override;
  HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override;
  BOOL IsCurrent() override;
  HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                 const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGIOutput* restrictToOutput,
                                 IDXGISwapChain1** swapChain) override;

 private:
  // Taken once at construction, so indices stay stable for this factory; IsCurrent compares its
  // generation with the current list's.
  detail::AdapterList adapters_;
  // Guards window_ alone; the adapter list is not changed after construction.
  std::mutex lock_;
  HWND window_ = nullptr;
};

class AdapterImpl final : public IDXGIAdapter2, public SoftwareObject {
 public:
  AdapterImpl(ComPtr<IDXGIFactory2> factory, AdapterConfig config);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  HRESULT GetParent(REFIID riid, void** parent) override;
  HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override;
  HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override;
  HRESULT GetDesc2(DXGI_ADAPTER_DESC2* desc) override;

  // Refers into the adapter, so the caller must keep the adapter referenced while using the
  // result.
  const AdapterConfig& Config() const { return config_; }

 private:
  ComPtr<IDXGIFactory2> factory_;
  AdapterConfig config_;
};

// Created anew for each request, so two pointers to the same output can differ; compare
// descriptions, not addresses.
class OutputImpl final : public IDXGIOutput1, public SoftwareObject {
 public:
  OutputImpl(ComPtr<IDXGIAdapter> adapter, OutputConfig config)
      : adapter_(std::move(adapter)), config_(std::move(config)) {}

  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  HRESULT GetParent(REFIID riid, void** parent) override;
  HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override;

 private:
  ComPtr<IDXGIAdapter> adapter_;
  OutputConfig config_;
};

// Owns the buffer textures and the presentation state of one window. Registers itself for
// fullscreen handling on construction and must unregister on destruction, as the registry holds
// its bare address.
class SwapChainImpl final : public IDXGISwapChain1, public SoftwareObject {
 public:
  SwapChainImpl(ComPtr<IDXGIFactory2> factory, DeviceImpl* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                const DXGI_SWAP_CHAIN_FULLSCREEN_DESC& fullscreenDesc, std::vector<Ref<Texture2DImpl>> buffers);
  ~SwapChainImpl() override;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  HRESULT GetParent(REFIID riid, void** parent) override;
  HRESULT GetDevice(REFIID riid, void** device) override;
  HRESULT Present(UINT syncInterval, UINT flags) override;
  HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) override;
  HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override;
  HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override;
  HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT newFormat, UINT swapChainFlags) override;
  HRESULT GetContainingOutput(IDXGIOutput** output) override;
  HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override;
  HRESULT GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) override;
  HRESULT GetHwnd(HWND* hwnd) override;

 private:
  ComPtr<IDXGIFactory2> factory_;
  // The public reference that keeps device_ valid. Declared before buffers_, so it is released
  // after them and the textures go while the device is still referenced.
  ComPtr<ID3D11Device> deviceRef_;
  // The same device as its concrete type, for calls the interface does not offer; it holds no
  // reference itself.
  DeviceImpl* device_;
  HWND window_;
  // Guards the description, the fullscreen state and the buffers. It is not recursive, so methods
  // that hold it must not call others that take it.
  std::mutex lock_;
  DXGI_SWAP_CHAIN_DESC1 desc_;
  DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreenDesc_;
  // Index 0 is the current back buffer; Present rotates the order unless the effect is discard.
  // Holds exactly one reference per texture, which ResizeBuffers relies on to detect outside
  // users.
  std::vector<Ref<Texture2DImpl>> buffers_;
  bool fullscreen_ = false;
  // Set only while fullscreen; leaving fullscreen drops the reference.
  ComPtr<IDXGIOutput> target_;
};

// The first adapter of the current list, for a device made without one.
HRESULT DefaultAdapter(ComPtr<IDXGIAdapter>* adapter, AdapterConfig* config);

}  // namespace SoftwareDevice
