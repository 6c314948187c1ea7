#pragma once
// Buffers and 2D textures: descriptions and their validation, and the pixel
// or byte memory of every subresource.
//
// Each subresource's bytes are a shared, copy-on-write block: a write-discard
// map swaps in a new block (a new version) instead of changing the old one,
// and copies and command lists may share a block until someone writes it.
#include <memory>
#include <mutex>
#include <vector>
#include "Formats.h"
#include "Object.h"

namespace SoftwareDevice {

struct SubresourceLayout {
  UINT width = 0;
  UINT height = 0;
  UINT rowPitch = 0;  // bytes from one row to the next
  std::size_t size = 0;
  UINT mip = 0;
  UINT slice = 0;
};

using Bytes = std::vector<BYTE>;
using Block = std::shared_ptr<Bytes>;

class ResourceBase : public DeviceChildBase {
 public:
  ResourceBase(DeviceImpl* device, D3D11_RESOURCE_DIMENSION dimension, D3D11_USAGE usage, UINT bind, UINT cpu,
               UINT misc);

  virtual ID3D11Resource* Interface() = 0;
  virtual UINT SubresourceCount() const = 0;
  virtual SubresourceLayout Layout(UINT subresource) const = 0;
  // Null for buffers.
  virtual const FormatInfo* Format() const { return nullptr; }

  D3D11_RESOURCE_DIMENSION Dimension() const { return dimension_; }
  D3D11_USAGE Usage() const { return usage_; }
  UINT BindFlags() const { return bind_; }
  UINT CpuAccess() const { return cpu_; }
  UINT MiscFlags() const { return misc_; }

  // Guards the blocks; recursive so that a caller holding pixel memory may
  // still use the device on the same thread.
  std::recursive_mutex& Lock() { return lock_; }
  // With Lock() held.
  const Block& Storage(UINT subresource) const { return storage_[subresource]; }
  void SetStorage(UINT subresource, Block block) { storage_[subresource] = std::move(block); }
  BYTE* Writable(UINT subresource);  // copies a shared block first
  const BYTE* Readable(UINT subresource) const { return storage_[subresource]->data(); }
  Block NewBlock(UINT subresource) const { return std::make_shared<Bytes>(Layout(subresource).size); }

 protected:
  // Called once the layouts are known; initial holds one entry per
  // subresource or is null (zero-filled memory).
  void AllocateStorage(const D3D11_SUBRESOURCE_DATA* initial);

 private:
  D3D11_RESOURCE_DIMENSION dimension_;
  D3D11_USAGE usage_;
  UINT bind_, cpu_, misc_;
  std::recursive_mutex lock_;
  std::vector<Block> storage_;
};

class BufferImpl final : public ID3D11Buffer, public ResourceBase {
 public:
  // desc and initial have been validated.
  BufferImpl(DeviceImpl* device, const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  void GetType(D3D11_RESOURCE_DIMENSION* dimension) override;
  void GetDesc(D3D11_BUFFER_DESC* desc) override;

  ID3D11Resource* Interface() override { return this; }
  UINT SubresourceCount() const override { return 1; }
  SubresourceLayout Layout(UINT subresource) const override;
  const D3D11_BUFFER_DESC& Desc() const { return desc_; }

 private:
  D3D11_BUFFER_DESC desc_;
};

class Texture2DImpl final : public ID3D11Texture2D, public IDXGISurface, public ResourceBase {
 public:
  // desc (with MipLevels resolved) and initial have been validated.
  Texture2DImpl(DeviceImpl* device, const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  SOFTWARE_OBJECT_REFCOUNT
  void GetDevice(ID3D11Device** device) override { GiveDevice(device); }
  void GetType(D3D11_RESOURCE_DIMENSION* dimension) override;
  void GetDesc(D3D11_TEXTURE2D_DESC* desc) override;

  // IDXGISurface
  HRESULT GetParent(REFIID riid, void** parent) override;
  HRESULT GetDevice(REFIID riid, void** device) override;
  HRESULT GetDesc(DXGI_SURFACE_DESC* desc) override;
  HRESULT Map(DXGI_MAPPED_RECT* locked, UINT mapFlags) override;
  HRESULT Unmap() override;

  ID3D11Resource* Interface() override { return static_cast<ID3D11Texture2D*>(this); }
  UINT SubresourceCount() const override { return desc_.MipLevels * desc_.ArraySize; }
  SubresourceLayout Layout(UINT subresource) const override;
  const FormatInfo* Format() const override { return format_; }
  const D3D11_TEXTURE2D_DESC& Desc() const { return desc_; }
  // LockPixels calls outstanding; guarded by Lock().
  UINT& PixelLocks() { return pixelLocks_; }

 private:
  D3D11_TEXTURE2D_DESC desc_;
  const FormatInfo* format_;
  bool surfaceMapped_ = false;
  UINT pixelLocks_ = 0;
};

UINT FullMipCount(UINT width, UINT height);

// E_INVALIDARG, with a message naming the reason, for what the real runtime
// refuses. desc->MipLevels 0 is resolved into *mipLevels.
HRESULT ValidateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial, std::size_t sizeLimit);
HRESULT ValidateTexture2D(DeviceImpl& device, const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                          UINT* mipLevels);

// Our resource behind an interface pointer, when it belongs to device.
ResourceBase* UnwrapResource(ID3D11Resource* resource, const DeviceImpl* device);

}  // namespace SoftwareDevice
