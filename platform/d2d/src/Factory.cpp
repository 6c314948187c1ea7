/*
 * Checks the arguments of Direct2D creation calls and builds the objects they ask for. Each call
 * tests its out pointer first and clears it before looking at anything else, so a later failure
 * leaves the caller with null. New objects get this factory as their owner, and geometries passed
 * in must come from the same factory. Allocation failure is turned into E_OUTOFMEMORY, and no
 * exception for it crosses the interface. D2D1CreateFactory is the entry point that makes the
 * factory itself.
 */
#include "Factory.h"
#include <new>
#include <vector>
#include "Bitmap.h"
#include "Geometry.h"
#include "RenderTarget.h"
#include "StrokeStyle.h"

namespace d2d {

namespace {
// Adds no reference of its own: the one the object is created with passes to the caller. A null
// from a nothrow new becomes E_OUTOFMEMORY here, so callers need no check.
template <typename T, typename Made>
HRESULT Hand(Made* made, T** out) {
  if (!made) return E_OUTOFMEMORY;
  *out = made;
  return S_OK;
}
}  // namespace

HRESULT Factory::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The internal Object pointer is written out directly, without Give, and no reference is taken
  // for it here.
  if (riid == IID_D2DObject) {
    *out = static_cast<Object*>(this);
    return S_OK;
  }
  // IUnknown goes through the ID2D1Factory1 base, because the class has several bases and COM
  // identity needs the same IUnknown pointer on every query.
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<ID2D1Factory>() || riid == uuid_of<ID2D1Factory1>())
    return Give(static_cast<ID2D1Factory1*>(this), out);
  if (riid == uuid_of<ID2D1Multithread>()) return Give(static_cast<ID2D1Multithread*>(this), out);
  return E_NOINTERFACE;
}

HRESULT Factory::CreateRectangleGeometry(const D2D1_RECT_F* rectangle, ID2D1RectangleGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (!rectangle) return E_INVALIDARG;
  return Hand(new (std::nothrow) RectangleGeometry(this, *rectangle), geometry);
}

HRESULT Factory::CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT* roundedRectangle,
                                                ID2D1RoundedRectangleGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (!roundedRectangle) return E_INVALIDARG;
  return Hand(new (std::nothrow) RoundedRectangleGeometry(this, *roundedRectangle), geometry);
}

HRESULT Factory::CreateEllipseGeometry(const D2D1_ELLIPSE* ellipse, ID2D1EllipseGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (!ellipse) return E_INVALIDARG;
  return Hand(new (std::nothrow) EllipseGeometry(this, *ellipse), geometry);
}

HRESULT Factory::CreateGeometryGroup(D2D1_FILL_MODE fillMode, ID2D1Geometry** geometries, UINT32 geometriesCount,
                                     ID2D1GeometryGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  // A null array is accepted only with a count of zero, which makes an empty group.
  if (fillMode > D2D1_FILL_MODE_WINDING || (!geometries && geometriesCount)) return E_INVALIDARG;
  try {
    // sources holds the references that keep the geometries alive, while members holds bare
    // pointers to the same objects in the same order. Both go to the group together, since members
    // would dangle without sources. An early return releases whatever references were taken so
    // far.
    std::vector<ComPtr<ID2D1Geometry>> sources;
    std::vector<const Geometry*> members;
    for (UINT32 i = 0; i < geometriesCount; ++i) {
      const Geometry* g = AsGeometry(geometries[i]);
      if (!g) return E_INVALIDARG;
      // Identity of the factory is compared, so a geometry of another factory is refused even when
      // it is of our own kind.
      if (g->GeometryFactory() != this) return D2DERR_WRONG_FACTORY;
      sources.emplace_back(geometries[i]);
      members.push_back(g);
    }
    // Plain new is used here because the vectors can throw as well; one handler covers both.
    return Hand(new GeometryGroup(this, fillMode, std::move(sources), std::move(members)), group);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Factory::CreateTransformedGeometry(ID2D1Geometry* sourceGeometry, const D2D1_MATRIX_3X2_F* transform,
                                           ID2D1TransformedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  const Geometry* g = AsGeometry(sourceGeometry);
  if (!g || !transform) return E_INVALIDARG;
  if (g->GeometryFactory() != this) return D2DERR_WRONG_FACTORY;
  // The new geometry gets a reference to the source interface next to the bare pointer g, which
  // points into that same object.
  return Hand(new (std::nothrow) TransformedGeometry(this, ComPtr<ID2D1Geometry>(sourceGeometry), g, *transform),
              geometry);
}

HRESULT Factory::CreatePathGeometry(ID2D1PathGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  return Hand(new (std::nothrow) PathGeometry(this), geometry);
}

HRESULT Factory::CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES* properties, const FLOAT* dashes,
                                   UINT32 dashesCount, ID2D1StrokeStyle** strokeStyle) {
  if (!strokeStyle) return E_POINTER;
  *strokeStyle = nullptr;
  // Validation has to come first, as properties is dereferenced below without a further check.
  if (const HRESULT hr = StrokeStyle::Validate(properties, dashes, dashesCount); FAILED(hr)) return hr;
  try {
    // With null dashes the range is empty whatever dashesCount says, so no arithmetic is done
    // beyond a null pointer.
    return Hand(new StrokeStyle(this, *properties, std::vector<FLOAT>(dashes, dashes + (dashes ? dashesCount : 0))),
                strokeStyle);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Factory::CreateDxgiSurfaceRenderTarget(IDXGISurface* surface, const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                               ID2D1RenderTarget** renderTarget) {
  if (!renderTarget) return E_POINTER;
  *renderTarget = nullptr;
  if (!surface || !properties) return E_INVALIDARG;
  const D2D1_RENDER_TARGET_PROPERTIES& p = *properties;
  if (p.type > D2D1_RENDER_TARGET_TYPE_HARDWARE || p.usage > D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE ||
      (p.minLevel != D2D1_FEATURE_LEVEL_DEFAULT && p.minLevel != D2D1_FEATURE_LEVEL_9 &&
       p.minLevel != D2D1_FEATURE_LEVEL_10))
    return E_INVALIDARG;
  // No device context here can draw for GDI.
  if (p.usage & D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE) return D2DERR_UNSUPPORTED_OPERATION;
  // Copies are settled, as the caller's properties are const; the target is given the settled
  // values.
  FLOAT dpiX = p.dpiX, dpiY = p.dpiY;
  if (!SettleDpi(&dpiX, &dpiY)) return E_INVALIDARG;

  // Only a texture of the software device can be drawn into.
  ComPtr<ID3D11Texture2D> texture;
  if (FAILED(surface->QueryInterface(uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(texture.GetAddressOf()))))
    return E_INVALIDARG;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  ComPtr<ID3D11Device> device;
  texture->GetDevice(device.GetAddressOf());
  if (!device || !(device->GetCreationFlags() & D3D11_CREATE_DEVICE_BGRA_SUPPORT)) return E_INVALIDARG;
  // The texture must have one sample, one mip level and one array slice, and be bindable as a
  // render target.
  if (desc.SampleDesc.Count != 1 || desc.MipLevels != 1 || desc.ArraySize != 1 ||
      !(desc.BindFlags & D3D11_BIND_RENDER_TARGET))
    return E_INVALIDARG;
  D2D1_PIXEL_FORMAT format = p.pixelFormat;
  // Unknown fields take their defaults before the format checks. For example, UNKNOWN format and
  // alpha on a B8G8R8A8_UNORM texture become B8G8R8A8_UNORM and PREMULTIPLIED, which pass.
  if (format.format == DXGI_FORMAT_UNKNOWN) format.format = desc.Format;
  if (format.alphaMode == D2D1_ALPHA_MODE_UNKNOWN) format.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
  // Values outside the enumeration are an invalid argument; the known but unsupported STRAIGHT
  // mode gets its own error below, leaving PREMULTIPLIED and IGNORE.
  if (format.alphaMode > D2D1_ALPHA_MODE_IGNORE) return E_INVALIDARG;
  if (format.format != desc.Format || desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM ||
      format.alphaMode == D2D1_ALPHA_MODE_STRAIGHT)
    return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
  return Hand(new (std::nothrow) RenderTarget(this, ComPtr<IDXGISurface>(surface), ComPtr<IUnknown>(texture.Get()),
                                              {desc.Width, desc.Height}, format.alphaMode, dpiX, dpiY),
              renderTarget);
}

}  // namespace d2d

extern "C" HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid, const D2D1_FACTORY_OPTIONS* options,
                                     void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (factoryType != D2D1_FACTORY_TYPE_SINGLE_THREADED && factoryType != D2D1_FACTORY_TYPE_MULTI_THREADED)
    return E_INVALIDARG;
  if (options && options->debugLevel > D2D1_DEBUG_LEVEL_INFORMATION) return E_INVALIDARG;
  d2d::Factory* made = new (std::nothrow) d2d::Factory(factoryType);
  if (!made) return E_OUTOFMEMORY;
  // The query takes the caller's reference, then ReleaseObject drops the one from creation. For an
  // interface the factory lacks, that release is the last one and destroys the factory, while the
  // caller's pointer stays null.
  const HRESULT hr = made->QueryInterface(riid, factory);
  made->ReleaseObject();
  return hr;
}
