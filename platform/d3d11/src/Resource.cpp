/*
 * Checks requests for buffers and 2D textures against the creation rules, then builds the objects
 * and owns their memory. The validators must pass before a constructor runs, because the
 * constructors and Layout test nothing themselves. A resource keeps one shared block of bytes per
 * subresource, and Layout tells how that block is arranged. Writers go through Writable, which
 * copies a block that someone else still holds, so earlier holders keep the old contents. A
 * texture with a single subresource can also act as a DXGI surface, whose Map and Unmap work on
 * that same storage.
 */
#include "Resource.h"
#include <algorithm>
#include <cstring>
#include <string>
#include "Controls.h"
#include "Device.h"

namespace SoftwareDevice {
namespace {

// Reports the reason and yields the error code in one step, so a rule can be a single return
// statement.
HRESULT Invalid(const std::string& call, const std::string& why) {
  detail::Message(call + ": " + why);
  return E_INVALIDARG;
}

// For a typeless format: whether any format of its family can do it.
template <typename Can>
bool FamilyCan(const FormatInfo& f, Can can) {
  // A typeless row has every capability set to false, so it cannot answer for itself and its typed
  // relatives are asked instead. R24G8_TYPELESS can be a depth-stencil target because
  // D24_UNORM_S8_UINT can.
  if (f.kind != ChannelKind::Typeless) return can(f);
  // Walks format values rather than the table, which is private to the format code. The highest
  // value listed there is 91, so the range covers it, and FindFormat returns null for the gaps.
  for (UINT v = 1; v < 128; ++v) {
    const FormatInfo* g = FindFormat(static_cast<DXGI_FORMAT>(v));
    if (g && g->family == f.family && g->kind != ChannelKind::Typeless && can(*g)) return true;
  }
  return false;
}

// The CPU-access rules each usage sets, alike for buffers and textures
// ("buffer" or "texture" is the noun in the messages).
HRESULT CheckUsage(const std::string& call, const std::string& noun, D3D11_USAGE usage, UINT cpu, UINT bind,
                   bool initial) {
  // There is no default case: both validators refuse a usage beyond staging before calling this.
  switch (usage) {
    case D3D11_USAGE_DEFAULT:
      if (cpu) return Invalid(call, "default usage allows no CPU access");
      break;
    case D3D11_USAGE_IMMUTABLE:
      if (cpu) return Invalid(call, "immutable usage allows no CPU access");
      if (!initial) return Invalid(call, "an immutable " + noun + " needs initial data");
      break;
    case D3D11_USAGE_DYNAMIC:
      // An exact comparison, not a bit test: no access, read access and read plus write are all
      // refused.
      if (cpu != D3D11_CPU_ACCESS_WRITE) return Invalid(call, "dynamic usage needs CPU write access only");
      break;
    case D3D11_USAGE_STAGING:
      if (bind) return Invalid(call, "a staging " + noun + " cannot be bound");
      if (!cpu) return Invalid(call, "a staging " + noun + " needs CPU access");
      break;
  }
  return S_OK;
}

// Masks of the accepted bits; the validators refuse a request with a bit outside them. For
// binding, that means anything above bit 7.
constexpr UINT kKnownBind = 0xFF;
constexpr UINT kKnownCpu = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;

}  // namespace

// Counts halvings of the longer side down to 1, plus the base level. 256 by 64 halves eight times
// and gives 9; 5 by 3 goes 5, 2, 1 and gives 3. A size of 0 would give 1, so callers must check
// for it.
UINT FullMipCount(UINT width, UINT height) {
  UINT side = std::max(width, height), levels = 1;
  while (side > 1) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

// Allocates nothing yet. AllocateStorage needs the derived class's Layout, which cannot be reached
// while the base is being built, so the derived constructors call it.
ResourceBase::ResourceBase(DeviceImpl* device, D3D11_RESOURCE_DIMENSION dimension, D3D11_USAGE usage, UINT bind,
                           UINT cpu, UINT misc)
    : DeviceChildBase(device), dimension_(dimension), usage_(usage), bind_(bind), cpu_(cpu), misc_(misc) {}

// Gives the bytes of one subresource for writing, copying them first if the block is shared. Ask
// again before later writes: once the block has been shared anew, an old pointer would change what
// the other holder sees. Map and LockPixels hold Lock() around the call, which keeps the count
// test and the replacement together. The index is not checked, and the copy can throw when memory
// runs out.
BYTE* ResourceBase::Writable(UINT subresource) {
  Block& block = storage_[subresource];
  if (block.use_count() > 1) block = std::make_shared<Bytes>(*block);
  return block->data();
}

// Makes one block per subresource and fills it when initial data is given. The initial array must
// then have an entry for each subresource, in subresource order.
void ResourceBase::AllocateStorage(const D3D11_SUBRESOURCE_DATA* initial) {
  const UINT count = SubresourceCount();
  storage_.resize(count);
  for (UINT i = 0; i < count; ++i) {
    const SubresourceLayout layout = Layout(i);
    storage_[i] = std::make_shared<Bytes>(layout.size);
    if (!initial) continue;
    const auto* src = static_cast<const BYTE*>(initial[i].pSysMem);
    BYTE* dst = storage_[i]->data();
    // Gives 1 for a buffer and the height for a single-sampled texture. The validators refuse zero
    // sizes, so rowPitch is not 0 here.
    const UINT rows = static_cast<UINT>(layout.size / layout.rowPitch);
    // A buffer is one row, so the caller's SysMemPitch is ignored for it.
    const UINT pitch = dimension_ == D3D11_RESOURCE_DIMENSION_BUFFER ? layout.rowPitch : initial[i].SysMemPitch;
    // Rows are copied one at a time because the source may be padded. With 12-byte rows and a
    // source pitch of 16, row 2 is read at offset 32 and written at 24. Offsets are computed in
    // size_t so that large resources do not wrap at 32 bits.
    for (UINT row = 0; row < rows; ++row)
      std::memcpy(dst + std::size_t(row) * layout.rowPitch, src + std::size_t(row) * pitch, layout.rowPitch);
  }
}

// --- Buffers -------------------------------------------------------------------

HRESULT ValidateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial, std::size_t sizeLimit) {
  // Rules are tested in order and the first broken one is reported. Nothing is allocated, so a
  // refusal leaves nothing to undo.
  const std::string call = "CreateBuffer";
  if (!desc) return Invalid(call, "no description");
  const D3D11_BUFFER_DESC& d = *desc;
  if (d.ByteWidth == 0) return Invalid(call, "ByteWidth is 0");
  if (d.ByteWidth > sizeLimit) return Invalid(call, "ByteWidth exceeds the resource size limit");
  if (d.Usage > D3D11_USAGE_STAGING) return Invalid(call, "unknown usage");
  if (d.BindFlags & ~kKnownBind) return Invalid(call, "unknown bind flags");
  if (d.BindFlags & D3D11_BIND_DEPTH_STENCIL) return Invalid(call, "a buffer cannot be a depth-stencil target");
  if (d.CPUAccessFlags & ~kKnownCpu) return Invalid(call, "unknown CPU access flags");
  constexpr UINT knownMisc = D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS |
                             D3D11_RESOURCE_MISC_BUFFER_STRUCTURED | 0x10;
  if (d.MiscFlags & ~knownMisc) return Invalid(call, "miscellaneous flags not valid for a buffer");
  if (d.BindFlags & D3D11_BIND_CONSTANT_BUFFER) {
    // Constant-buffer binding is exclusive, hence the comparison of the whole flag word.
    if (d.BindFlags != D3D11_BIND_CONSTANT_BUFFER)
      return Invalid(call, "a constant buffer cannot have other bind flags");
    // Shader constants are laid out in 16-byte registers: 32 bytes pass, 20 do not.
    if (d.ByteWidth % 16 != 0) return Invalid(call, "a constant buffer's ByteWidth must be a multiple of 16");
    if (d.ByteWidth > D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16)
      return Invalid(call, "a constant buffer is at most 65536 bytes");
  }
  if (d.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) {
    if (d.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS)
      return Invalid(call, "a structured buffer cannot allow raw views");
    // The zero test must stand first, as it guards the remainder by the stride. A stride of 12
    // with 48 bytes passes as 4 elements; with 50 bytes it fails.
    if (d.StructureByteStride == 0 || d.StructureByteStride % 4 != 0 || d.ByteWidth % d.StructureByteStride != 0)
      return Invalid(call, "bad StructureByteStride for a structured buffer");
    if (d.BindFlags & (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER))
      return Invalid(call, "a structured buffer cannot be a vertex or index buffer");
  }
  if (HRESULT hr = CheckUsage(call, "buffer", d.Usage, d.CPUAccessFlags, d.BindFlags, initial != nullptr); FAILED(hr))
    return hr;
  if (d.Usage == D3D11_USAGE_DYNAMIC &&
      (d.BindFlags & (D3D11_BIND_STREAM_OUTPUT | D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS)))
    return Invalid(call, "a dynamic buffer cannot be a pipeline output");
  // AllocateStorage copies from this pointer without testing it.
  if (initial && !initial->pSysMem) return Invalid(call, "initial data without memory");
  return S_OK;
}

BufferImpl::BufferImpl(DeviceImpl* device, const D3D11_BUFFER_DESC& desc, const D3D11_SUBRESOURCE_DATA* initial)
    : ResourceBase(device, D3D11_RESOURCE_DIMENSION_BUFFER, desc.Usage, desc.BindFlags, desc.CPUAccessFlags,
                   desc.MiscFlags),
      desc_(desc) {
  // Must follow the setting of desc_, since Layout takes the size from it.
  AllocateStorage(initial);
}

HRESULT BufferImpl::QueryInterface(REFIID riid, void** out) {
  return Answer<ID3D11Buffer, ID3D11Resource, ID3D11DeviceChild>(this, riid, out);
}

void BufferImpl::GetType(D3D11_RESOURCE_DIMENSION* dimension) {
  if (dimension) *dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
}

void BufferImpl::GetDesc(D3D11_BUFFER_DESC* desc) {
  if (desc) *desc = desc_;
}

SubresourceLayout BufferImpl::Layout(UINT) const {
  // A buffer is described as a single row as long as the whole buffer, so the row copy in
  // AllocateStorage handles it in one pass.
  return {desc_.ByteWidth, 1, desc_.ByteWidth, desc_.ByteWidth, 0, 0};
}

// --- 2D textures -----------------------------------------------------------------

HRESULT ValidateTexture2D(DeviceImpl& device, const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                          UINT* mipLevels) {
  // On success the resolved level count goes to mipLevels, which must not be null; on failure it
  // is left unwritten. Initial data, when given, must have one entry per mip level of each slice.
  const std::string call = "CreateTexture2D";
  if (!desc) return Invalid(call, "no description");
  const D3D11_TEXTURE2D_DESC& d = *desc;
  const FormatInfo* f = FindFormat(d.Format);
  // View-only formats are for reading one part of a depth-stencil texture through a view, so they
  // cannot be the format of the texture itself.
  if (!f || f->kind == ChannelKind::ViewOnly) return Invalid(call, "format not supported for a texture");
  const UINT maxSide = device.MaxTextureDimension();
  if (d.Width == 0 || d.Height == 0) return Invalid(call, "Width and Height must not be 0");
  if (d.Width > maxSide || d.Height > maxSide) return Invalid(call, "texture larger than the feature level allows");
  if (d.ArraySize == 0 || d.ArraySize > D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION)
    return Invalid(call, "ArraySize must be 1 to 2048");
  const UINT full = FullMipCount(d.Width, d.Height);
  // Zero asks for the full chain: a 16 by 16 texture gets 5 levels.
  const UINT mips = d.MipLevels == 0 ? full : d.MipLevels;
  if (mips > full) return Invalid(call, "more mip levels than the size allows");
  if (d.Usage > D3D11_USAGE_STAGING) return Invalid(call, "unknown usage");
  if (d.BindFlags & ~kKnownBind) return Invalid(call, "unknown bind flags");
  if (d.BindFlags &
      (D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_STREAM_OUTPUT))
    return Invalid(call, "a texture cannot be bound as a buffer");
  if (d.CPUAccessFlags & ~kKnownCpu) return Invalid(call, "unknown CPU access flags");
  constexpr UINT knownMisc =
      D3D11_RESOURCE_MISC_GENERATE_MIPS | D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_TEXTURECUBE;
  if (d.MiscFlags & ~knownMisc) return Invalid(call, "miscellaneous flags not valid for a texture");

  const bool rt = d.BindFlags & D3D11_BIND_RENDER_TARGET, ds = d.BindFlags & D3D11_BIND_DEPTH_STENCIL,
             srv = d.BindFlags & D3D11_BIND_SHADER_RESOURCE;
  if (rt && ds) return Invalid(call, "a texture cannot be both render target and depth-stencil");
  if (rt && !FamilyCan(*f, [](const FormatInfo& g) { return g.renderTarget; }))
    return Invalid(call, "format cannot be a render target");
  if (ds && !FamilyCan(*f, [](const FormatInfo& g) { return g.depthStencil; }))
    return Invalid(call, "format cannot be a depth-stencil target");
  // D32_FLOAT fails here because its own row is not shader-readable, while R32_TYPELESS passes
  // through its relative R32_FLOAT.
  if (srv && !FamilyCan(*f, [](const FormatInfo& g) { return g.shaderResource; }))
    return Invalid(call, "format cannot be read by shaders (a depth texture needs a typeless format)");

  if (d.SampleDesc.Count == 0) return Invalid(call, "SampleDesc.Count must not be 0");
  if (d.SampleDesc.Count == 1) {
    if (d.SampleDesc.Quality != 0) return Invalid(call, "single sampling has quality 0 only");
  } else {
    // Quality levels are asked of a concrete format, so a typeless one is represented by a family
    // member that can be a render or depth target.
    DXGI_FORMAT probe = d.Format;
    if (f->kind == ChannelKind::Typeless) {
      for (UINT v = 1; v < 128; ++v) {
        const FormatInfo* g = FindFormat(static_cast<DXGI_FORMAT>(v));
        if (g && g->family == f->family && (g->renderTarget || g->depthStencil)) probe = g->format;
      }
    }
    const UINT levels = device.QualityLevels(probe, d.SampleDesc.Count);
    if (levels == 0) return Invalid(call, "sample count not supported for this format");
    // Valid qualities run from 0 to levels - 1, so one level permits just quality 0.
    if (d.SampleDesc.Quality >= levels) return Invalid(call, "sample quality beyond the supported levels");
    if (mips != 1) return Invalid(call, "a multisampled texture has one mip level");
    if (!rt && !ds) return Invalid(call, "a multisampled texture must be a render target or depth-stencil");
    if (d.Usage != D3D11_USAGE_DEFAULT || d.CPUAccessFlags)
      return Invalid(call, "a multisampled texture has default usage and no CPU access");
    // Storage for several samples is larger than one image. At 4 samples AllocateStorage would
    // copy four times the height in rows.
    if (initial) return Invalid(call, "a multisampled texture cannot have initial data");
  }
  if (d.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) {
    if (!rt || !srv) return Invalid(call, "mip generation needs render-target and shader-resource binding");
    if (!FamilyCan(*f, [](const FormatInfo& g) { return g.mipGeneration; }))
      return Invalid(call, "format does not support mip generation");
  }
  // Six slices make one cube, so 12 slices hold two, while 8 are refused.
  if ((d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) && (d.ArraySize % 6 != 0 || d.Width != d.Height))
    return Invalid(call, "a cube texture needs square faces and a multiple of 6 slices");
  if (HRESULT hr = CheckUsage(call, "texture", d.Usage, d.CPUAccessFlags, d.BindFlags, initial != nullptr); FAILED(hr))
    return hr;
  // Binding as an output means the GPU side writes the texture, which immutable and dynamic usage
  // exclude. Staging needs no case below because CheckUsage has already refused it any binding.
  const bool output = rt || ds || (d.BindFlags & D3D11_BIND_UNORDERED_ACCESS);
  switch (d.Usage) {
    case D3D11_USAGE_IMMUTABLE:
      if (output) return Invalid(call, "an immutable texture cannot be a pipeline output");
      break;
    case D3D11_USAGE_DYNAMIC:
      if (mips != 1 || d.ArraySize != 1) return Invalid(call, "a dynamic texture has one level and one slice");
      if (output) return Invalid(call, "a dynamic texture cannot be a pipeline output");
      break;
    default:
      break;
  }
  if (d.Usage != D3D11_USAGE_DEFAULT && (d.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS))
    return Invalid(call, "mip generation needs default usage");
  // Adds up all levels, slices and samples, testing after each step so that an oversized request
  // stops early. size_t matters: 16384 by 16384 at 16 bytes per texel is exactly 2^32 bytes, which
  // would wrap to 0 in 32 bits.
  std::size_t total = 0;
  for (UINT slice = 0; slice < d.ArraySize; ++slice) {
    for (UINT mip = 0; mip < mips; ++mip) {
      // A side stops at 1 while the other still shrinks: level 2 of an 8 by 2 texture is 2 by 1.
      const UINT w = std::max(1u, d.Width >> mip), h = std::max(1u, d.Height >> mip);
      const std::size_t row = std::size_t(w) * f->bytes;
      total += row * h * d.SampleDesc.Count;
      if (total > device.ResourceSizeLimit()) return Invalid(call, "texture exceeds the resource size limit");
      if (!initial) continue;
      // Mips of one slice lie together, the same order that Layout undoes. With 5 levels, mip 2 of
      // slice 1 is entry 7.
      const D3D11_SUBRESOURCE_DATA& data = initial[mip + slice * mips];
      if (!data.pSysMem) return Invalid(call, "initial data without memory");
      // The pitch is the distance to the next row, so it does not matter for a level one row high.
      if (h > 1 && data.SysMemPitch < row) return Invalid(call, "SysMemPitch shorter than a row");
    }
  }
  *mipLevels = mips;
  return S_OK;
}

// Expects a description that ValidateTexture2D accepted, with MipLevels replaced by the resolved
// count. Layout divides by MipLevels, so a 0 left there would fail, and it reads format_ without a
// null test.
Texture2DImpl::Texture2DImpl(DeviceImpl* device, const D3D11_TEXTURE2D_DESC& desc,
                             const D3D11_SUBRESOURCE_DATA* initial)
    : ResourceBase(device, D3D11_RESOURCE_DIMENSION_TEXTURE2D, desc.Usage, desc.BindFlags, desc.CPUAccessFlags,
                   desc.MiscFlags),
      desc_(desc),
      format_(FindFormat(desc.Format)) {
  AllocateStorage(initial);
}

// The surface interfaces are answered here because they depend on the subresource count, which the
// fixed list given to Answer cannot express. A null out skips this branch and gets E_POINTER from
// Answer.
HRESULT Texture2DImpl::QueryInterface(REFIID riid, void** out) {
  // Only a texture of one subresource is also a surface.
  if (out && SubresourceCount() == 1 &&
      (riid == uuid_of<IDXGISurface>() || riid == uuid_of<IDXGIDeviceSubObject>() || riid == uuid_of<IDXGIObject>())) {
    *out = static_cast<IDXGISurface*>(this);
    AddRefObject();
    return S_OK;
  }
  return Answer<ID3D11Texture2D, ID3D11Resource, ID3D11DeviceChild>(this, riid, out);
}

void Texture2DImpl::GetType(D3D11_RESOURCE_DIMENSION* dimension) {
  if (dimension) *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
}

void Texture2DImpl::GetDesc(D3D11_TEXTURE2D_DESC* desc) {
  if (desc) *desc = desc_;
}

// Splits the index into mip and slice: with 5 levels, subresource 7 is mip 2 of slice 1. The pitch
// covers one row of single samples, and the sample count enters just the total size.
SubresourceLayout Texture2DImpl::Layout(UINT subresource) const {
  SubresourceLayout l;
  l.mip = subresource % desc_.MipLevels;
  l.slice = subresource / desc_.MipLevels;
  l.width = std::max(1u, desc_.Width >> l.mip);
  l.height = std::max(1u, desc_.Height >> l.mip);
  l.rowPitch = l.width * format_->bytes;
  l.size = std::size_t(l.rowPitch) * l.height * desc_.SampleDesc.Count;
  return l;
}

HRESULT Texture2DImpl::GetParent(REFIID riid, void** parent) {
  if (!parent) return DXGI_ERROR_INVALID_CALL;
  *parent = nullptr;
  // The device serves as the surface's parent, which is why GetDevice can forward here.
  return Device()->QueryInterface(riid, parent);
}

HRESULT Texture2DImpl::GetDevice(REFIID riid, void** device) { return GetParent(riid, device); }

HRESULT Texture2DImpl::GetDesc(DXGI_SURFACE_DESC* desc) {
  if (!desc) return DXGI_ERROR_INVALID_CALL;
  *desc = {desc_.Width, desc_.Height, desc_.Format, desc_.SampleDesc};
  return S_OK;
}

// Maps the surface, which is subresource 0. The result is cleared before the flags are checked, so
// a refused call leaves a null pointer in it.
HRESULT Texture2DImpl::Map(DXGI_MAPPED_RECT* locked, UINT mapFlags) {
  if (!locked) return DXGI_ERROR_INVALID_CALL;
  *locked = {};
  if (mapFlags == 0 || (mapFlags & ~(DXGI_MAP_READ | DXGI_MAP_WRITE | DXGI_MAP_DISCARD)))
    return DXGI_ERROR_INVALID_CALL;
  if ((mapFlags & DXGI_MAP_READ) && !(CpuAccess() & D3D11_CPU_ACCESS_READ)) return DXGI_ERROR_INVALID_CALL;
  if ((mapFlags & DXGI_MAP_WRITE) && !(CpuAccess() & D3D11_CPU_ACCESS_WRITE)) return DXGI_ERROR_INVALID_CALL;
  if ((mapFlags & DXGI_MAP_DISCARD) && Usage() != D3D11_USAGE_DYNAMIC) return DXGI_ERROR_INVALID_CALL;
  // Held so that testing and setting surfaceMapped_ are one step against other threads. It is
  // released on return, unlike in LockPixels, which keeps the lock until UnlockPixels.
  std::lock_guard hold(Lock());
  if (surfaceMapped_) return DXGI_ERROR_INVALID_CALL;
  // The block is replaced before the pointer is taken, so the caller gets the new one. Anyone
  // still holding the old block keeps its contents.
  if (mapFlags & DXGI_MAP_DISCARD) SetStorage(0, NewBlock(0));
  // A read-only map avoids Writable and so does not copy a shared block. The caller must not write
  // through that pointer, as the change would show for the block's other holders.
  locked->pBits = (mapFlags & (DXGI_MAP_WRITE | DXGI_MAP_DISCARD)) ? Writable(0) : const_cast<BYTE*>(Readable(0));
  locked->Pitch = static_cast<INT>(Layout(0).rowPitch);
  surfaceMapped_ = true;
  return S_OK;
}

// There is nothing to copy back, since the mapped pointer led straight into the storage. Without a
// matching Map the call is refused.
HRESULT Texture2DImpl::Unmap() {
  std::lock_guard hold(Lock());
  if (!surfaceMapped_) return DXGI_ERROR_INVALID_CALL;
  surfaceMapped_ = false;
  return S_OK;
}

// Gives null for a null pointer, a foreign object and a resource of another device alike. The
// result carries no reference of its own, so the caller's must outlast its use.
ResourceBase* UnwrapResource(ID3D11Resource* resource, const DeviceImpl* device) {
  ResourceBase* r = Unwrap<ResourceBase>(resource);
  return r && r->Device() == device ? r : nullptr;
}

}  // namespace SoftwareDevice
