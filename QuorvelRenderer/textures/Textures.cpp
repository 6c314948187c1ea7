#include "textures/Textures.h"
#include <cstring>
#include <new>
#include <vector>
#include "RenderSystem.h"
#include "Report.h"
#include "assets/Asset.h"
#include "textures/WicLoader.h"
#include "win32/Text.h"

namespace {

constexpr UINT kBytesPerPixel = 4;

class Bstr {
 public:
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(text_); }
  BSTR* Out() { return &text_; }
  std::u16string View() const { return text_ ? std::u16string(text_, SysStringLen(text_)) : std::u16string(); }

 private:
  BSTR text_ = nullptr;
};

bool IsPowerOfTwo(UINT32 side) { return side != 0 && (side & (side - 1)) == 0; }

// Pixels of a rectangle, or of a row of it, in bytes.
UINT64 RectBytes(const Rendering::PixelRect& r) {
  return UINT64{r.right - r.left} * (r.bottom - r.top) * kBytesPerPixel;
}

}  // namespace

// ---- The texture object ------------------------------------------------------------------

HRESULT Texture2D::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<Rendering::ITexture2D>()) {
    *out = static_cast<Rendering::ITexture2D*>(this);
  } else if (riid == uuid_of<Rendering::IWeakReference>()) {
    *out = WeakFacet();
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT Texture2D::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  *out = owner_;
  if (owner_) owner_->AddRef();
  return S_OK;
}

HRESULT Texture2D::GetSize(Rendering::PixelSize* out) {
  if (!out) return E_POINTER;
  *out = {width_, height_};
  return S_OK;
}

HRESULT Texture2D::GetInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == uuid_of<ID3D11Texture2D>()) {
    texture_.CopyTo(reinterpret_cast<ID3D11Texture2D**>(out));
    return S_OK;
  }
  if (riid == uuid_of<ID3D11ShaderResourceView>()) {
    view_.CopyTo(reinterpret_cast<ID3D11ShaderResourceView**>(out));
    return S_OK;
  }
  if (riid == uuid_of<IDXGISurface>()) return texture_ ? texture_->QueryInterface(riid, out) : E_NOINTERFACE;
  return E_NOINTERFACE;
}

HRESULT Texture2D::CheckCopy(const Rendering::PixelRect* rect, UINT32 byteCount, UINT32 level,
                             D3D11_TEXTURE2D_DESC* desc) const {
  if (!rect || level >= levelCount_ || rect->left > rect->right || rect->top > rect->bottom ||
      byteCount < RectBytes(*rect))
    return E_INVALIDARG;
  if (!texture_ || !owner_ || !owner_->ImmediateContext()) return E_NOT_VALID_STATE;
  texture_->GetDesc(desc);
  if (rect->bottom > desc->Height || rect->right > desc->Width) return E_INVALIDARG;
  return S_OK;
}

HRESULT Texture2D::MakeStaging(const Rendering::PixelRect& rect, UINT cpuAccess, ID3D11Texture2D** out) const {
  D3D11_TEXTURE2D_DESC staging{};
  staging.Width = rect.right - rect.left;
  staging.Height = rect.bottom - rect.top;
  staging.MipLevels = 1;
  staging.ArraySize = 1;
  staging.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  staging.SampleDesc = {1, 0};
  staging.Usage = D3D11_USAGE_STAGING;
  staging.CPUAccessFlags = cpuAccess;
  ComPtr<ID3D11Device> device;
  texture_->GetDevice(device.GetAddressOf());
  RETURN_IF_FAILED(device->CreateTexture2D(&staging, nullptr, out));
  return S_OK;
}

HRESULT Texture2D::ReadPixels(const Rendering::PixelRect* rect, UINT32 byteCount, void* destination, UINT32 level) {
  D3D11_TEXTURE2D_DESC desc{};
  if (const HRESULT hr = CheckCopy(rect, byteCount, level, &desc); FAILED(hr)) return hr;
  if (!destination) return E_POINTER;
  if (RectBytes(*rect) == 0) return S_OK;
  ID3D11DeviceContext* const context = owner_->ImmediateContext();
  ComPtr<ID3D11Texture2D> staging;
  RETURN_IF_FAILED(MakeStaging(*rect, D3D11_CPU_ACCESS_READ, staging.GetAddressOf()));
  const D3D11_BOX box{rect->left, rect->top, 0, rect->right, rect->bottom, 1};
  context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, texture_.Get(), 0, &box);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  RETURN_IF_FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
  const std::size_t row = std::size_t{rect->right - rect->left} * kBytesPerPixel;
  auto* const to = static_cast<BYTE*>(destination);
  const auto* const from = static_cast<const BYTE*>(mapped.pData);
  for (UINT y = 0; y < rect->bottom - rect->top; ++y) std::memcpy(to + y * row, from + y * mapped.RowPitch, row);
  context->Unmap(staging.Get(), 0);
  return S_OK;
}

HRESULT Texture2D::WritePixels(const Rendering::PixelRect* rect, UINT32 byteCount, const void* source, UINT32 level) {
  D3D11_TEXTURE2D_DESC desc{};
  if (const HRESULT hr = CheckCopy(rect, byteCount, level, &desc); FAILED(hr)) return hr;
  if (!source) return E_INVALIDARG;
  if (RectBytes(*rect) == 0) return S_OK;
  ID3D11DeviceContext* const context = owner_->ImmediateContext();
  ComPtr<ID3D11Texture2D> staging;
  RETURN_IF_FAILED(MakeStaging(*rect, D3D11_CPU_ACCESS_WRITE, staging.GetAddressOf()));
  D3D11_MAPPED_SUBRESOURCE mapped{};
  RETURN_IF_FAILED(context->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped));
  const std::size_t row = std::size_t{rect->right - rect->left} * kBytesPerPixel;
  const auto* const from = static_cast<const BYTE*>(source);
  auto* const to = static_cast<BYTE*>(mapped.pData);
  for (UINT y = 0; y < rect->bottom - rect->top; ++y) std::memcpy(to + y * mapped.RowPitch, from + y * row, row);
  context->Unmap(staging.Get(), 0);
  context->CopySubresourceRegion(texture_.Get(), 0, rect->left, rect->top, 0, staging.Get(), 0, nullptr);
  // The smaller levels follow the new pixels.
  if (desc.MipLevels > 1 && view_) context->GenerateMips(view_.Get());
  return S_OK;
}

// ---- Loading -------------------------------------------------------------------------------

HRESULT LoadCachedTexture(RenderSystem* system, AssetTag* asset, Rendering::ITexture2D** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!system || !asset) return E_INVALIDARG;
  ComPtr<Rendering::ITexture2D> found;
  const HRESULT hr = system->AssetCache().GetOrLoad(
      asset->Text(), uuid_of<Rendering::ITexture2D>(), reinterpret_cast<void**>(found.GetAddressOf()),
      [&](Rendering::IWeakReference** made) { return LoadTextureFromAsset(system, asset, made); });
  if (FAILED(hr)) return REPORT_FAILURE(hr);
  if (!dynamic_cast<Texture2D*>(found.Get())) return REPORT_FAILURE(E_FAIL);
  *out = found.Detach();
  return S_OK;
}

HRESULT LoadTextureFromAsset(RenderSystem* system, AssetTag* asset, Rendering::IWeakReference** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<Texture2D> texture(new Texture2D(system, asset->Text()));
  if (!asset->Uri()) return REPORT_FAILURE(E_NOT_VALID_STATE);

  Bstr query, uriPath;
  RETURN_IF_FAILED(asset->Uri()->GetQuery(query.Out()));
  RETURN_IF_FAILED(asset->Uri()->GetPath(uriPath.Out()));
  const bool mips = query.View() != u"?nomipmap";

  // Whatever the scheme, the file is below Assets, and stays there.
  const std::u16string relative = uriPath.View();
  if (PathClimbsOut(relative)) return REPORT_FAILURE(E_INVALIDARG);
  std::u16string path = u"Assets";
  const std::size_t start = relative.find_first_not_of(u"/\\");
  if (start != std::u16string::npos) {
    path.push_back(u'/');
    for (std::size_t i = start; i < relative.size(); ++i) path.push_back(relative[i] == u'\\' ? u'/' : relative[i]);
  }

  UINT32 width = 0, height = 0;
  ImageDecodeTask task([&](IWICImagingFactory2* factory, IWICBitmapDecoder* decoder) {
    return CreateTextureFromDecoder(factory, decoder, mips, system->Device(), system->ImmediateContext(), texture.Get(),
                                    &width, &height);
  });
  RETURN_IF_FAILED(WicLoader::Instance().Decode(path, task));
  RETURN_IF_FAILED(task.Result());
  texture->SetSize(width, height);
  return texture->QueryInterface(uuid_of<Rendering::IWeakReference>(), reinterpret_cast<void**>(out));
}

UINT32 TextureLevelsFor(UINT32 width, UINT32 height, bool mips) {
  return mips && width == height && IsPowerOfTwo(width) ? 0 : 1;
}

HRESULT CreateTextureFromDecoder(IWICImagingFactory2* factory, IWICBitmapDecoder* decoder, bool mips,
                                 ID3D11Device* device, ID3D11DeviceContext* immediate, Texture2D* texture,
                                 UINT32* width, UINT32* height) {
  if (!factory || !decoder || !device || !texture || !width || !height) return REPORT_FAILURE(E_INVALIDARG);
  ComPtr<IWICBitmapFrameDecode> frame;
  RETURN_IF_FAILED(decoder->GetFrame(0, frame.GetAddressOf()));
  ComPtr<IWICFormatConverter> converter;
  RETURN_IF_FAILED(factory->CreateFormatConverter(converter.GetAddressOf()));
  UINT w = 0, h = 0;
  RETURN_IF_FAILED(frame->GetSize(&w, &h));
  *width = w;
  *height = h;
  // Sides the device cannot hold are refused before any pixel memory.
  if (w == 0 || h == 0 || w > kWicMaxImageSide || h > kWicMaxImageSide)
    return REPORT_FAILURE(WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
  RETURN_IF_FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                         0.0, WICBitmapPaletteTypeMedianCut));

  const UINT64 bytes = UINT64{w} * h * kBytesPerPixel;
  std::vector<BYTE> pixels(bytes);
  const WICRect whole{0, 0, static_cast<INT>(w), static_cast<INT>(h)};
  RETURN_IF_FAILED(converter->CopyPixels(&whole, w * kBytesPerPixel, static_cast<UINT>(bytes), pixels.data()));

  const UINT32 levels = TextureLevelsFor(w, h, mips);
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = w;
  desc.Height = h;
  desc.MipLevels = levels;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  std::vector<D3D11_SUBRESOURCE_DATA> initial;
  if (levels == 1) {
    initial.push_back({pixels.data(), w * kBytesPerPixel, static_cast<UINT>(bytes)});
  } else {
    desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
    desc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
    // Every level starts from the same pixels; GenerateMips overwrites the
    // smaller ones.
    for (UINT side = w;; side /= 2) {
      initial.push_back({pixels.data(), side * kBytesPerPixel, side * side * kBytesPerPixel});
      if (side == 1) break;
    }
  }
  ComPtr<ID3D11Texture2D>& made = texture->TextureSlot();
  RETURN_IF_FAILED(device->CreateTexture2D(&desc, initial.data(), made.ReleaseAndGetAddressOf()));

  D3D11_SHADER_RESOURCE_VIEW_DESC view{};
  view.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  view.Texture2D.MostDetailedMip = 0;
  view.Texture2D.MipLevels = static_cast<UINT>(-1);
  RETURN_IF_FAILED(device->CreateShaderResourceView(made.Get(), &view, texture->ViewSlot().ReleaseAndGetAddressOf()));
  if (levels != 1 && immediate) immediate->GenerateMips(texture->View());
  return S_OK;
}
