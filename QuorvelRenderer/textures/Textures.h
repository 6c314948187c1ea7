#pragma once
// Pictures loaded from asset URIs: decoded on the image-decoding thread into
// B8G8R8A8 textures with a view of all their levels, and shared through the
// render system's asset cache, which holds a weak reference per URI.
#include <string>
#include "ImplWeakRefcounting.h"
#include "Rendering/ITexture2D.h"
#include "d3d11/D3D11.h"
#include "wic/Wincodec.h"
#include "win32/ComPtr.h"

class AssetTag;
class RenderSystem;

class Texture2D final : public ImplWeakRefcounting<Rendering::ITexture2D> {
 public:
  // Both counts 0; the size stays 0 until the decode succeeds.
  Texture2D(RenderSystem* owner, std::string key) : key_(std::move(key)), owner_(owner) {}

  // IUnknown, ITexture2D and the weak facet; IRenderObject is not offered.
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return ImplWeakRefcounting::AddRef(); }
  ULONG Release() override { return ImplWeakRefcounting::Release(); }
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT GetSize(Rendering::PixelSize* out) override;
  // Level 0 only. The buffer holds the rectangle row after row, 4 bytes a
  // pixel; nothing past byteCount is touched. Through a staging copy on the
  // immediate context: game thread only, not while a frame renders.
  HRESULT ReadPixels(const Rendering::PixelRect* rect, UINT32 byteCount, void* destination, UINT32 level) override;
  HRESULT WritePixels(const Rendering::PixelRect* rect, UINT32 byteCount, const void* source, UINT32 level) override;
  // ID3D11Texture2D, ID3D11ShaderResourceView, IDXGISurface; else
  // E_NOINTERFACE.
  HRESULT GetInterface(REFIID riid, void** out) override;

  const std::string& Key() const { return key_; }
  ID3D11Texture2D* Texture() const { return texture_.Get(); }
  ID3D11ShaderResourceView* View() const { return view_.Get(); }
  ComPtr<ID3D11Texture2D>& TextureSlot() { return texture_; }
  ComPtr<ID3D11ShaderResourceView>& ViewSlot() { return view_; }
  void SetSize(UINT32 width, UINT32 height) {
    width_ = width;
    height_ = height;
  }

 private:
  ~Texture2D() override = default;
  // The argument checks both copies share; E_INVALIDARG.
  HRESULT CheckCopy(const Rendering::PixelRect* rect, UINT32 byteCount, UINT32 level, D3D11_TEXTURE2D_DESC* desc) const;
  // A staging texture of the rectangle's size with that CPU access.
  HRESULT MakeStaging(const Rendering::PixelRect& rect, UINT cpuAccess, ID3D11Texture2D** out) const;

  const std::string key_;
  RenderSystem* const owner_;
  ComPtr<ID3D11Texture2D> texture_;
  ComPtr<ID3D11ShaderResourceView> view_;
  UINT32 width_ = 0;
  UINT32 height_ = 0;
  const UINT32 levelCount_ = 1;
};

// The work of IRenderSystem::LoadTexture: the texture cached under the
// asset's URI text, loaded on a miss. E_INVALIDARG for a null system or asset.
HRESULT LoadCachedTexture(RenderSystem* system, AssetTag* asset, Rendering::ITexture2D** out);

// The cache's loader of textures: the file "Assets/" + the URI's path,
// whatever the scheme; mips unless the query is exactly "?nomipmap".
HRESULT LoadTextureFromAsset(RenderSystem* system, AssetTag* asset, Rendering::IWeakReference** out);

// On the decoding thread: frame 0 converted to 32-bit BGRA, made into the
// texture's Direct3D texture and view. A full mip chain only when mips are
// allowed and the image is square with a power-of-two side.
// Mips are generated on the immediate context, which the requesting thread
// leaves alone while it waits.
HRESULT CreateTextureFromDecoder(IWICImagingFactory2* factory, IWICBitmapDecoder* decoder, bool mips,
                                 ID3D11Device* device, ID3D11DeviceContext* immediate, Texture2D* texture,
                                 UINT32* width, UINT32* height);

// The levels a decoded image of that size gets: 0 (the full chain) or 1.
UINT32 TextureLevelsFor(UINT32 width, UINT32 height, bool mips);
