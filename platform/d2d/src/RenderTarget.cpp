/*
 * Makes the resources that belong to a target's factory and runs drawing sessions that paint a
 * texture's pixels through Cairo. BeginDraw takes the factory lock, maps the pixels and creates
 * the context; EndDraw undoes this and returns the first error noted in between. Drawing calls
 * return nothing, so they report through Fail, which keeps that error with the tags current at the
 * time. Clips and layers form one stack, pushed_, matched by nested Cairo saves and groups, and
 * pops must mirror the pushes.
 */
#include "RenderTarget.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Geometry.h"

namespace d2d {

namespace {

// Passes a new object to the caller. Objects start with one reference and that one becomes the
// caller's, so none is added. A null from a failed nothrow allocation becomes E_OUTOFMEMORY.
template <typename T, typename Made>
HRESULT Hand(Made* made, T** out) {
  if (!made) return E_OUTOFMEMORY;
  *out = made;
  return S_OK;
}

// Null properties are allowed. Only a NaN or infinite opacity is refused; the range is not checked
// here.
bool ValidBrushProperties(const D2D1_BRUSH_PROPERTIES* p) { return !p || std::isfinite(p->opacity); }

}  // namespace

RenderTarget::RenderTarget(Factory* factory, ComPtr<IDXGISurface> surface, ComPtr<IUnknown> texture, D2D1_SIZE_U size,
                           D2D1_ALPHA_MODE alphaMode, FLOAT dpiX, FLOAT dpiY)
    : Resource(factory),
      surface_(std::move(surface)),
      texture_(std::move(texture)),
      size_(size),
      alphaMode_(alphaMode),
      dpiX_(dpiX),
      dpiY_(dpiY) {}

RenderTarget::~RenderTarget() {
  // Dropped while drawing: give the pixels and the factory lock back.
  if (drawing_) {
    // The pixels are unmapped while the factory lock is still held, and the lock is left last.
    CloseDrawing();
    OwnerFactory()->Lock().Leave();
  }
}

void RenderTarget::GetDpi(FLOAT* dpiX, FLOAT* dpiY) const {
  if (dpiX) *dpiX = dpiX_;
  if (dpiY) *dpiY = dpiY_;
}

D2D1_SIZE_F RenderTarget::GetSize() const {
  // Turns pixels into units of 1/96 inch: 1920 pixels at 144 dpi are 1280 units.
  return {static_cast<FLOAT>(size_.width) * 96.0f / dpiX_, static_cast<FLOAT>(size_.height) * 96.0f / dpiY_};
}

// Only the first failure counts until EndDraw clears it. The tags are copied because the caller
// may change them before the error is read, and they should point at the call that failed.
void RenderTarget::Fail(HRESULT hr) {
  if (SUCCEEDED(error_) && FAILED(hr)) {
    error_ = hr;
    errorTag1_ = tag1_;
    errorTag2_ = tag2_;
  }
}

// Resources may only be used with the factory that made them. A mismatch is noted as the drawing
// error, so the caller just skips its work.
bool RenderTarget::OwnResource(Factory* factory) {
  if (factory == OwnerFactory()) return true;
  Fail(D2DERR_WRONG_FACTORY);
  return false;
}

// --- Resources -------------------------------------------------------------------------

HRESULT RenderTarget::NewBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch, D2D1_PIXEL_FORMAT format,
                                FLOAT dpiX, FLOAT dpiY, D2D1_BITMAP_OPTIONS options, ID2D1Bitmap1** bitmap) {
  // Checked first, because the pitch test below multiplies the width.
  if (size.width == 0 || size.height == 0 || size.width > maximumBitmapSize || size.height > maximumBitmapSize)
    return E_INVALIDARG;
  // Unknown stands for "choose for me": BGRA with premultiplied alpha, which are also the values
  // the checks below accept.
  if (format.format == DXGI_FORMAT_UNKNOWN) format.format = DXGI_FORMAT_B8G8R8A8_UNORM;
  if (format.alphaMode == D2D1_ALPHA_MODE_UNKNOWN) format.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
  // Values outside the enumeration are bad arguments, while straight alpha is a valid value that
  // is not supported, so the two get different errors.
  if (format.alphaMode > D2D1_ALPHA_MODE_IGNORE) return E_INVALIDARG;
  if (format.format != DXGI_FORMAT_B8G8R8A8_UNORM || format.alphaMode == D2D1_ALPHA_MODE_STRAIGHT)
    return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
  if (!SettleDpi(&dpiX, &dpiY)) return E_INVALIDARG;
  if (options != D2D1_BITMAP_OPTIONS_NONE && options != D2D1_BITMAP_OPTIONS_TARGET) return E_INVALIDARG;
  // Four bytes per pixel: a bitmap 100 pixels wide needs a pitch of at least 400. Larger pitches
  // are fine and mean padded rows.
  if (srcData && pitch < size.width * 4) return E_INVALIDARG;
  Bitmap* made = Bitmap::Create(OwnerFactory(), size, format, dpiX, dpiY, options);
  if (!made) return E_OUTOFMEMORY;
  // A null rectangle means the whole bitmap is filled.
  if (srcData) made->CopyFromMemory(nullptr, srcData, pitch);
  *bitmap = made;
  return S_OK;
}

HRESULT RenderTarget::CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
                                   const D2D1_BITMAP_PROPERTIES* properties, ID2D1Bitmap** bitmap) {
  // Taken before the argument checks. While a target of this factory is drawing on another thread,
  // this waits for that drawing to end.
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  if (!properties) return E_INVALIDARG;
  // NewBitmap returns the newer interface; it is assigned to the older one afterwards, and stays
  // null if creation failed.
  ID2D1Bitmap1* made = nullptr;
  const HRESULT hr = NewBitmap(size, srcData, pitch, properties->pixelFormat, properties->dpiX, properties->dpiY,
                               D2D1_BITMAP_OPTIONS_NONE, &made);
  *bitmap = made;
  return hr;
}

HRESULT RenderTarget::CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
                                   const D2D1_BITMAP_PROPERTIES1* properties, ID2D1Bitmap1** bitmap) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  // A colour context is refused rather than ignored.
  if (!properties || properties->colorContext) return E_INVALIDARG;
  return NewBitmap(size, srcData, pitch, properties->pixelFormat, properties->dpiX, properties->dpiY,
                   properties->bitmapOptions, bitmap);
}

// Wraps an existing surface without copying pixels here: the bitmap receives the surface and its
// texture. Format and size come from the texture, and the caller's properties may only agree with
// them or leave them unknown.
HRESULT RenderTarget::CreateBitmapFromDxgiSurface(IDXGISurface* surface, const D2D1_BITMAP_PROPERTIES1* properties,
                                                  ID2D1Bitmap1** bitmap) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!bitmap) return E_POINTER;
  *bitmap = nullptr;
  if (!surface) return E_INVALIDARG;
  ComPtr<ID3D11Texture2D> texture;
  if (FAILED(surface->QueryInterface(uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(texture.GetAddressOf()))))
    return E_INVALIDARG;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  // Multisampled textures are refused.
  if (desc.SampleDesc.Count != 1) return E_INVALIDARG;
  if (desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
  // Used as they stand when the caller passes no properties: premultiplied, 96 dpi, not a target.
  D2D1_BITMAP_PROPERTIES1 p{
      {desc.Format, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96.0f, 96.0f, D2D1_BITMAP_OPTIONS_NONE, nullptr};
  if (properties) {
    p = *properties;
    if (p.colorContext) return E_INVALIDARG;
    if (p.pixelFormat.format == DXGI_FORMAT_UNKNOWN) p.pixelFormat.format = desc.Format;
    if (p.pixelFormat.alphaMode == D2D1_ALPHA_MODE_UNKNOWN) p.pixelFormat.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
    if (p.pixelFormat.format != desc.Format || p.pixelFormat.alphaMode > D2D1_ALPHA_MODE_IGNORE) return E_INVALIDARG;
    if (p.pixelFormat.alphaMode == D2D1_ALPHA_MODE_STRAIGHT) return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
    if (!SettleDpi(&p.dpiX, &p.dpiY)) return E_INVALIDARG;
    const bool target = p.bitmapOptions == D2D1_BITMAP_OPTIONS_TARGET;
    if (p.bitmapOptions != D2D1_BITMAP_OPTIONS_NONE && !target) return E_INVALIDARG;
    // A bitmap can only serve as a target if its texture was created to be rendered to.
    if (target && !(desc.BindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
  }
  return Hand(new (std::nothrow) Bitmap(OwnerFactory(), ComPtr<IDXGISurface>(surface), ComPtr<IUnknown>(texture.Get()),
                                        {desc.Width, desc.Height}, p.pixelFormat, p.dpiX, p.dpiY, p.bitmapOptions),
              bitmap);
}

HRESULT RenderTarget::CreateBitmapBrush(ID2D1Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                                        const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1BitmapBrush** brush) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!brush) return E_POINTER;
  *brush = nullptr;
  Bitmap* ours = Unwrap<Bitmap>(bitmap);
  // No bitmap at all is allowed, since one can be set on the brush later; a bitmap that is not
  // ours is an error.
  if ((bitmap && !ours) || !ValidBrushProperties(brushProperties)) return E_INVALIDARG;
  if (ours && ours->OwnerFactory() != OwnerFactory()) return D2DERR_WRONG_FACTORY;
  const D2D1_BITMAP_BRUSH_PROPERTIES p =
      bitmapBrushProperties ? *bitmapBrushProperties
                            : D2D1_BITMAP_BRUSH_PROPERTIES{D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP,
                                                           D2D1_BITMAP_INTERPOLATION_MODE_LINEAR};
  // The enumerations count up from 0, so comparing with the last value rejects unknown ones.
  if (p.extendModeX > D2D1_EXTEND_MODE_MIRROR || p.extendModeY > D2D1_EXTEND_MODE_MIRROR ||
      p.interpolationMode > D2D1_BITMAP_INTERPOLATION_MODE_LINEAR)
    return E_INVALIDARG;
  return Hand(new (std::nothrow) BitmapBrush(OwnerFactory(), ours, p, brushProperties), brush);
}

HRESULT RenderTarget::CreateSolidColorBrush(const D2D1_COLOR_F* color, const D2D1_BRUSH_PROPERTIES* brushProperties,
                                            ID2D1SolidColorBrush** brush) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!brush) return E_POINTER;
  *brush = nullptr;
  if (!color || !ValidBrushProperties(brushProperties)) return E_INVALIDARG;
  return Hand(new (std::nothrow) SolidColorBrush(OwnerFactory(), *color, brushProperties), brush);
}

HRESULT RenderTarget::CreateGradientStopCollection(const D2D1_GRADIENT_STOP* stops, UINT32 count, D2D1_GAMMA gamma,
                                                   D2D1_EXTEND_MODE extendMode,
                                                   ID2D1GradientStopCollection** collection) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!collection) return E_POINTER;
  *collection = nullptr;
  // Runs before the copy below, which reads count stops from the caller's array.
  if (const HRESULT hr = GradientStopCollection::Validate(stops, count, gamma, extendMode); FAILED(hr)) return hr;
  try {
    // Copying the stops can throw as well as the object's own allocation, so plain new is used and
    // both end in the one handler.
    return Hand(new GradientStopCollection(OwnerFactory(), std::vector<D2D1_GRADIENT_STOP>(stops, stops + count), gamma,
                                           extendMode),
                collection);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RenderTarget::CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* properties,
                                                const D2D1_BRUSH_PROPERTIES* brushProperties,
                                                ID2D1GradientStopCollection* stops, ID2D1LinearGradientBrush** brush) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!brush) return E_POINTER;
  *brush = nullptr;
  GradientStopCollection* ours = Unwrap<GradientStopCollection>(stops);
  // Unlike a bitmap brush without a bitmap, a gradient brush needs its stops: null and foreign
  // collections are both refused.
  if (!properties || !ours || !ValidBrushProperties(brushProperties)) return E_INVALIDARG;
  if (ours->OwnerFactory() != OwnerFactory()) return D2DERR_WRONG_FACTORY;
  // The brush shares the collection instead of copying its stops, which is why both must come from
  // one factory.
  return Hand(new (std::nothrow) LinearGradientBrush(OwnerFactory(), *properties, brushProperties, ours), brush);
}

HRESULT RenderTarget::CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES* properties,
                                                const D2D1_BRUSH_PROPERTIES* brushProperties,
                                                ID2D1GradientStopCollection* stops, ID2D1RadialGradientBrush** brush) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!brush) return E_POINTER;
  *brush = nullptr;
  GradientStopCollection* ours = Unwrap<GradientStopCollection>(stops);
  // The same rules as for the linear brush: properties and one of our stop collections are
  // required, brush properties are optional.
  if (!properties || !ours || !ValidBrushProperties(brushProperties)) return E_INVALIDARG;
  if (ours->OwnerFactory() != OwnerFactory()) return D2DERR_WRONG_FACTORY;
  return Hand(new (std::nothrow) RadialGradientBrush(OwnerFactory(), *properties, brushProperties, ours), brush);
}

HRESULT RenderTarget::CreateImageBrush(ID2D1Image* image, const D2D1_IMAGE_BRUSH_PROPERTIES* imageBrushProperties,
                                       const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1ImageBrush** brush) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!brush) return E_POINTER;
  *brush = nullptr;
  Bitmap* ours = Unwrap<Bitmap>(image);
  // The image may be null, but if given it must be one of our bitmaps. The image brush properties
  // have no default here and are required.
  if ((image && !ours) || !imageBrushProperties || !ValidBrushProperties(brushProperties)) return E_INVALIDARG;
  if (ours && ours->OwnerFactory() != OwnerFactory()) return D2DERR_WRONG_FACTORY;
  const D2D1_IMAGE_BRUSH_PROPERTIES& p = *imageBrushProperties;
  // Image brushes accept the longer list of interpolation modes, up to high quality cubic, where
  // bitmap brushes stop at linear.
  if (p.extendModeX > D2D1_EXTEND_MODE_MIRROR || p.extendModeY > D2D1_EXTEND_MODE_MIRROR ||
      p.interpolationMode > D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC)
    return E_INVALIDARG;
  return Hand(new (std::nothrow) ImageBrush(OwnerFactory(), ours, p, brushProperties), brush);
}

HRESULT RenderTarget::CreateLayer(const D2D1_SIZE_F* size, ID2D1Layer** layer) {
  if (!layer) return E_POINTER;
  *layer = nullptr;
  const D2D1_SIZE_F s = size ? *size : D2D1_SIZE_F{0, 0};
  // Written as a negated comparison so that NaN is refused along with negative sizes. A missing
  // size means 0 by 0.
  if (!(s.width >= 0) || !(s.height >= 0)) return E_INVALIDARG;
  return Hand(new (std::nothrow) Layer(OwnerFactory(), s), layer);
}

// --- State --------------------------------------------------------------------------------

void RenderTarget::SetTransform(const D2D1_MATRIX_3X2_F* transform) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  // A null transform leaves the current one in place. The value is not checked here; a matrix
  // without an inverse makes later drawing calls do nothing.
  if (transform) transform_ = *transform;
}

void RenderTarget::GetTransform(D2D1_MATRIX_3X2_F* transform) const {
  if (transform) *transform = transform_;
}

void RenderTarget::SetTags(D2D1_TAG tag1, D2D1_TAG tag2) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  // The tags mark the calls that follow; Fail copies them when an error occurs.
  tag1_ = tag1;
  tag2_ = tag2;
}

void RenderTarget::GetTags(D2D1_TAG* tag1, D2D1_TAG* tag2) const {
  if (tag1) *tag1 = tag1_;
  if (tag2) *tag2 = tag2_;
}

// Sets the Cairo matrix from units of 1/96 inch to pixels: first world, then the dpi scale. At 144
// dpi the scale is 1.5, so x = 10 under an identity world lands on pixel 15.
void RenderTarget::UseTransform(const Matrix3x2F& world) {
  const cairo_matrix_t m = ToCairo(world * Matrix3x2F::Scale(dpiX_ / 96.0f, dpiY_ / 96.0f));
  cairo_set_matrix(cr_, &m);
}

// Checks that drawing is possible and sets the matrix: the current transform, or plain pixels when
// transformed is false. Calls must set it this way each time because earlier ones leave their own
// matrix behind.
bool RenderTarget::Ready(bool transformed) {
  if (!drawing_) {
    Fail(D2DERR_WRONG_STATE);
    return false;
  }
  // No error is noted here: a missing context was already reported by BeginDraw, and a failed one
  // is reported by CloseDrawing.
  if (!cr_ || cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return false;
  if (!transformed) {
    cairo_identity_matrix(cr_);
    return true;
  }
  // Nothing visible can come from such a transform, and Cairo would put the context into an error
  // state for good. So the call is skipped without an error.
  if (!Invertible(transform_)) return false;
  UseTransform(transform_);
  return true;
}

// From here on drawing_ is true even if a later step fails, so EndDraw must still be called; it
// returns the error and gives the lock back. Errors noted before this call are not cleared.
void RenderTarget::BeginDraw() {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (drawing_) return Fail(D2DERR_WRONG_STATE);
  // The factory's lock stays held until EndDraw.
  OwnerFactory()->Lock().Enter();
  drawing_ = true;
  pushed_.clear();
  const HRESULT hr = SoftwareDevice::LockPixels(texture_.Get(), 0, &pixels_);
  if (FAILED(hr)) return Fail(hr);
  // Set apart from drawing_, so that CloseDrawing unlocks only pixels that were really locked.
  locked_ = true;
  // Cairo writes straight into this memory using size_, so a different size or pixel layout would
  // put rows in the wrong place.
  if (pixels_.width != size_.width || pixels_.height != size_.height || pixels_.format != DXGI_FORMAT_B8G8R8A8_UNORM)
    return Fail(E_UNEXPECTED);
  // With alpha ignored, the fourth byte is not treated as alpha. Cairo draws into the mapped
  // memory itself, so no copy back is needed.
  cairoSurface_ = cairo_image_surface_create_for_data(
      pixels_.data, alphaMode_ == D2D1_ALPHA_MODE_IGNORE ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
      static_cast<int>(size_.width), static_cast<int>(size_.height), static_cast<int>(pixels_.rowPitch));
  cr_ = cairo_create(cairoSurface_);
  // A surface that could not be created shows up here too, since the context takes over its error.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) Fail(E_OUTOFMEMORY);
}

// Ends a session in the reverse order of BeginDraw, also after a partly failed one. The lock is
// left to the caller. Open clips and layers are popped first, while the context still exists, so
// unfinished layers still get painted.
void RenderTarget::CloseDrawing() {
  while (!pushed_.empty()) Pop();
  if (cr_) {
    // Looked at after the pops, whose painting may fail as well.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) Fail(E_OUTOFMEMORY);
    cairo_destroy(cr_);
    cr_ = nullptr;
  }
  if (cairoSurface_) {
    cairo_surface_flush(cairoSurface_);
    // Detaches the surface from the mapped memory, which must happen before the pixels are
    // unlocked below.
    cairo_surface_finish(cairoSurface_);
    cairo_surface_destroy(cairoSurface_);
    cairoSurface_ = nullptr;
  }
  if (locked_) SoftwareDevice::UnlockPixels(texture_.Get(), 0);
  locked_ = false;
  pixels_ = {};
  drawing_ = false;
}

HRESULT RenderTarget::EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (tag1) *tag1 = 0;
  if (tag2) *tag2 = 0;
  if (!drawing_) {
    // Even this failed call clears an error noted outside a session, for example by a Clear before
    // BeginDraw.
    error_ = S_OK;
    return D2DERR_WRONG_STATE;
  }
  // Noted before CloseDrawing empties the stack. An earlier drawing error takes precedence.
  if (!pushed_.empty()) Fail(D2DERR_PUSH_POP_UNBALANCED);
  CloseDrawing();
  // Read after CloseDrawing, which can still add an error, and before the reset that prepares the
  // next session.
  const HRESULT result = error_;
  if (FAILED(result)) {
    if (tag1) *tag1 = errorTag1_;
    if (tag2) *tag2 = errorTag2_;
  }
  error_ = S_OK;
  // Gives back the entry BeginDraw made; hold keeps the lock until the return.
  OwnerFactory()->Lock().Leave();
  return result;
}

// Reports the error so far without clearing it, so EndDraw returns it again. The stack and the
// session stay as they are.
HRESULT RenderTarget::Flush(D2D1_TAG* tag1, D2D1_TAG* tag2) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (tag1) *tag1 = FAILED(error_) ? errorTag1_ : 0;
  if (tag2) *tag2 = FAILED(error_) ? errorTag2_ : 0;
  if (!drawing_) return D2DERR_WRONG_STATE;
  if (cairoSurface_) cairo_surface_flush(cairoSurface_);
  return error_;
}

void RenderTarget::Clear(const D2D1_COLOR_F* clearColor) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  // Works in plain pixels, so the current transform has no effect; the pushed clips still limit
  // it.
  if (!Ready(false)) return;
  const D2D1_COLOR_F c = clearColor ? *clearColor : D2D1_COLOR_F{0, 0, 0, 0};
  // NaN and infinities become 0, since clamping would let a NaN through.
  auto channel = [](float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0; };
  cairo_save(cr_);
  // Replaces the pixels instead of blending, so clearing to a transparent colour really erases.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr_, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
  cairo_paint(cr_);
  cairo_restore(cr_);
}

// --- Clips and layers -----------------------------------------------------------------------

void RenderTarget::PushAxisAlignedClip(const D2D1_RECT_F* clipRect, D2D1_ANTIALIAS_MODE antialiasMode) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!drawing_) return Fail(D2DERR_WRONG_STATE);
  // Recorded even when the arguments turn out bad, so that the caller's matching pop still finds
  // its entry.
  pushed_.push_back(Pushed{});
  if (!clipRect || antialiasMode > D2D1_ANTIALIAS_MODE_ALIASED) Fail(E_INVALIDARG);
  if (!cr_) return;
  cairo_save(cr_);
  // The bounding box, in pixels, of the rectangle as the transform puts it.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (clipRect && Finite(*clipRect) && Finite(transform_)) {
    const Matrix3x2F m = transform_ * Matrix3x2F::Scale(dpiX_ / 96.0f, dpiY_ / 96.0f);
    // Starting from infinities lets the first corner set both limits. A square from 0 to 10 turned
    // by 45 degrees spans about -7.07 to 7.07 across and 0 to 14.14 down.
    x0 = y0 = INFINITY;
    x1 = y1 = -INFINITY;
    for (const D2D1_POINT_2F p :
         {D2D1_POINT_2F{clipRect->left, clipRect->top}, D2D1_POINT_2F{clipRect->right, clipRect->top},
          D2D1_POINT_2F{clipRect->left, clipRect->bottom}, D2D1_POINT_2F{clipRect->right, clipRect->bottom}}) {
      const D2D1_POINT_2F d = m.TransformPoint(p);
      x0 = std::min<double>(x0, d.x);
      y0 = std::min<double>(y0, d.y);
      x1 = std::max<double>(x1, d.x);
      y1 = std::max<double>(y1, d.y);
    }
    // Kept within what Cairo's fixed-point coordinates hold.
    constexpr double far = 4e6;
    x0 = std::clamp(x0, -far, far);
    y0 = std::clamp(y0, -far, far);
    x1 = std::clamp(x1, -far, far);
    y1 = std::clamp(y1, -far, far);
    if (antialiasMode == D2D1_ANTIALIAS_MODE_ALIASED) {
      // Aliased clips are moved to whole pixels: edges at 10.4 and 20.6 become 10 and 21.
      x0 = std::round(x0);
      y0 = std::round(y0);
      x1 = std::round(x1);
      y1 = std::round(y1);
    }
  }
  // The corners are already in pixels, so the matrix must not be applied a second time.
  cairo_identity_matrix(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
  cairo_set_antialias(cr_,
                      antialiasMode == D2D1_ANTIALIAS_MODE_ALIASED ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
  cairo_clip(cr_);
  // The clip keeps the mode it was made with; drawing afterwards should start from the default.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

void RenderTarget::PopAxisAlignedClip() {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!drawing_) return Fail(D2DERR_WRONG_STATE);
  // The most recent push must be a clip. On a mismatch the stack stays unchanged.
  if (pushed_.empty() || pushed_.back().layer) return Fail(D2DERR_POP_CALL_DID_NOT_MATCH_PUSH);
  Pop();
}

// Captures what the pop will need, then redirects drawing into a Cairo group. The mask is turned
// into figures now, so later changes by the caller do not reach it. The ID2D1Layer is only checked
// for being ours; the content lives in the group.
void RenderTarget::PushLayer(const D2D1_LAYER_PARAMETERS* parameters, ID2D1Layer* layer) {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!drawing_) return Fail(D2DERR_WRONG_STATE);
  Pushed pushed;
  pushed.layer = true;
  pushed.transform = transform_;
  // A layer that cannot be shown is still pushed, and its content thrown away at the pop, so that
  // pushes and pops keep matching.
  pushed.shown = Invertible(transform_);
  if (!parameters || (layer && !Unwrap<Layer>(layer))) {
    Fail(E_INVALIDARG);
    pushed.shown = false;
  } else {
    pushed.bounds = parameters->contentBounds;
    pushed.opacity = std::isfinite(parameters->opacity) ? std::clamp(parameters->opacity, 0.0f, 1.0f) : 0.0;
    if (parameters->opacityBrush) {
      if (CheckBrush(parameters->opacityBrush))
        pushed.opacityBrush = parameters->opacityBrush;
      else
        pushed.shown = false;
    }
    if (parameters->geometricMask) {
      const Geometry* mask = AsGeometry(parameters->geometricMask);
      if (!mask) {
        Fail(E_INVALIDARG);
        pushed.shown = false;
      } else if (!OwnResource(mask->GeometryFactory())) {
        pushed.shown = false;
      } else if (FAILED(mask->State())) {
        // For instance a path whose sink was never closed.
        Fail(mask->State());
        pushed.shown = false;
      } else {
        pushed.masked = true;
        // Only the mask transform is applied here; the world transform is added at the pop, when
        // the path is set under it.
        mask->AppendFigures(Finite(parameters->maskTransform) ? Matrix3x2F(parameters->maskTransform) : Matrix3x2F(),
                            pushed.mask);
        // An empty mask still counts as one, because masked is true, so it hides the whole layer.
        if (!Finite(pushed.mask)) pushed.mask.clear();
        pushed.maskMode = mask->FillMode();
        pushed.maskAliased = parameters->maskAntialiasMode == D2D1_ANTIALIAS_MODE_ALIASED;
      }
    }
  }
  pushed_.push_back(std::move(pushed));
  if (!cr_) return;
  // Undone by the restore at the end of Pop, which also removes the clips set there for bounds and
  // mask.
  cairo_save(cr_);
  cairo_push_group(cr_);
}

void RenderTarget::PopLayer() {
  FactoryLockScope hold(OwnerFactory()->Lock());
  if (!drawing_) return Fail(D2DERR_WRONG_STATE);
  // The counterpart of the check in PopAxisAlignedClip: the most recent push must be a layer.
  if (pushed_.empty() || !pushed_.back().layer) return Fail(D2DERR_POP_CALL_DID_NOT_MATCH_PUSH);
  Pop();
}

// Undoes the latest push, whichever kind it is. Needs a non-empty stack, which its callers check.
// Also used by CloseDrawing to wind up what was left open.
void RenderTarget::Pop() {
  Pushed top = std::move(pushed_.back());
  pushed_.pop_back();
  // Without a context nothing was saved at the push, so dropping the entry is enough.
  if (!cr_) return;
  if (!top.layer) {
    // The restore alone removes the clip.
    cairo_restore(cr_);
    return;
  }
  // The content comes back as a pattern in pixels; it is painted under the
  // transform of the push, through the bounds and the mask.
  cairo_identity_matrix(cr_);
  cairo_pattern_t* content = cairo_pop_group(cr_);
  if (top.shown) {
    UseTransform(top.transform);
    cairo_matrix_t toDevice, inGroup, combined;
    cairo_get_matrix(cr_, &toDevice);
    cairo_pattern_get_matrix(content, &inGroup);
    cairo_matrix_multiply(&combined, &toDevice, &inGroup);
    cairo_pattern_set_matrix(content, &combined);

    double x0, y0, x1, y1;
    // Measured under the layer's transform, so the extents are in the same units as the content
    // bounds.
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    const D2D1_RECT_F& b = top.bounds;
    // A non-finite edge sets no limit and the current clip's edge stays. With a clip from 0 to 640
    // and bounds from 100 to 1000, 100 to 640 remains.
    if (Finite(b.left)) x0 = std::max<double>(x0, b.left);
    if (Finite(b.top)) y0 = std::max<double>(y0, b.top);
    if (Finite(b.right)) x1 = std::min<double>(x1, b.right);
    if (Finite(b.bottom)) y1 = std::min<double>(y1, b.bottom);
    cairo_new_path(cr_);
    // Bounds outside the clip would give a negative width, which Cairo would draw as a rectangle
    // on the other side; 0 gives an empty clip instead.
    cairo_rectangle(cr_, x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
    cairo_clip(cr_);
    if (top.masked) {
      SetFillPath(cr_, top.mask);
      cairo_set_fill_rule(cr_, ToCairo(top.maskMode));
      cairo_set_antialias(cr_, top.maskAliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
      // Clips intersect, so this narrows the bounds already set.
      cairo_clip(cr_);
      cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    }
    if (const Brush* mask = top.opacityBrush ? AsBrush(top.opacityBrush.Get()) : nullptr) {
      MaskWith(content, mask, top.opacity);
    } else {
      cairo_set_source(cr_, content);
      cairo_paint_with_alpha(cr_, top.opacity);
    }
  }
  // Reached for hidden layers too, whose content is released unpainted.
  cairo_pattern_destroy(content);
  cairo_restore(cr_);
}

}  // namespace d2d
