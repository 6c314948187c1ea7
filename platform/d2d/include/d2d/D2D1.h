/*
 * Declares the interface for 2D drawing: plain value structs and enums, reference-counted resource
 * interfaces and one exported entry point, while the drawing is left to the classes that implement
 * the pure virtual methods. A caller starts at D2D1CreateFactory; the factory makes geometries,
 * stroke styles and a render target over a DXGI surface, and the target makes brushes, bitmaps and
 * layers and draws with them. Many calls exist twice, as a virtual method taking a pointer and as
 * an inline overload taking a reference or fewer arguments that forwards to it, so an
 * implementation has only the virtual one to write.
 */
#pragma once
// Direct2D 1.1 as the renderer and the engine's 2D drawing use it, drawn with
// Cairo into the software device's textures. D2D1Helper.h has the helper
// constructors (D2D1::ColorF, D2D1::Matrix3x2F ...).
#include "d2d/Api.h"
#include "d2d/DWrite.h"
#include "d3d11/Dxgi.h"
#include "win32/Types.h"
#include "win32/Unknown.h"

// Results of Direct2D calls.
constexpr HRESULT D2DERR_WRONG_STATE = MakeHResult(0x88990001u);
constexpr HRESULT D2DERR_NOT_INITIALIZED = MakeHResult(0x88990002u);
constexpr HRESULT D2DERR_UNSUPPORTED_OPERATION = MakeHResult(0x88990003u);
constexpr HRESULT D2DERR_BAD_NUMBER = MakeHResult(0x88990011u);
constexpr HRESULT D2DERR_WRONG_FACTORY = MakeHResult(0x88990012u);
constexpr HRESULT D2DERR_WRONG_RESOURCE_DOMAIN = MakeHResult(0x88990015u);
// For a pop of the wrong kind, such as PopLayer while an axis-aligned clip is the innermost entry;
// the next code is for pushes and pops that differ in number. The push and pop methods return
// void, so a caller meets both codes in the result of EndDraw.
constexpr HRESULT D2DERR_POP_CALL_DID_NOT_MATCH_PUSH = MakeHResult(0x88990019u);
constexpr HRESULT D2DERR_PUSH_POP_UNBALANCED = MakeHResult(0x8899001Cu);
// Starts with 0x8898, not 0x8899 like the codes above, because it has the value of the imaging
// component's unsupported-pixel-format error. A test on the 0x8899 prefix would miss it.
constexpr HRESULT D2DERR_UNSUPPORTED_PIXEL_FORMAT = MakeHResult(0x88982F80u);

using D2D1_TAG = UINT64;

// --- Values --------------------------------------------------------------------

struct D2D_POINT_2F {
  FLOAT x;
  FLOAT y;
};
struct D2D_POINT_2U {
  UINT32 x;
  UINT32 y;
};
struct D2D_SIZE_F {
  FLOAT width;
  FLOAT height;
};
struct D2D_SIZE_U {
  UINT32 width;
  UINT32 height;
};
// Holds four edges, not an origin and a size: {10, 20, 30, 60} is 30 - 10 = 20 wide and 60 - 20 =
// 40 tall.
struct D2D_RECT_F {
  FLOAT left;
  FLOAT top;
  FLOAT right;
  FLOAT bottom;
};
// Edges as in D2D_RECT_F, but unsigned: with right below left, right - left wraps to a huge number
// instead of going negative, so compare the edges before subtracting them.
struct D2D_RECT_U {
  UINT32 left;
  UINT32 top;
  UINT32 right;
  UINT32 bottom;
};
// Row vectors: x' = x·_11 + y·_21 + _31, y' = x·_12 + y·_22 + _32.
struct D2D_MATRIX_3X2_F {
  // The identity has _11 = _22 = 1 and the rest 0. With _11 = _22 = 2, _31 = 5 and _32 = 7, the
  // point (10, 20) goes to (10·2 + 5, 20·2 + 7) = (25, 47). A zero-filled matrix is not the
  // identity: it sends all points to (0, 0), so a struct that holds one must have it set.
  FLOAT _11, _12;
  FLOAT _21, _22;
  FLOAT _31, _32;
};
// A colour with straight (not premultiplied) alpha.
struct _D3DCOLORVALUE {
  // Half-transparent red is {1, 0, 0, 0.5} here; the same colour in a premultiplied bitmap is
  // stored as (0.5, 0, 0, 0.5). Multiplying before filling in this struct would darken the colour
  // twice.
  FLOAT r;
  FLOAT g;
  FLOAT b;
  FLOAT a;
};
using D3DCOLORVALUE = _D3DCOLORVALUE;

using D2D1_POINT_2F = D2D_POINT_2F;
using D2D1_POINT_2U = D2D_POINT_2U;
using D2D1_SIZE_F = D2D_SIZE_F;
using D2D1_SIZE_U = D2D_SIZE_U;
using D2D1_RECT_F = D2D_RECT_F;
using D2D1_RECT_U = D2D_RECT_U;
using D2D1_MATRIX_3X2_F = D2D_MATRIX_3X2_F;
using D2D1_COLOR_F = D3DCOLORVALUE;

struct D2D1_ROUNDED_RECT {
  D2D1_RECT_F rect;
  FLOAT radiusX;
  FLOAT radiusY;
};

// The radii are half the extents: centre (50, 40) with radii 30 and 10 spans x from 20 to 80 and y
// from 30 to 50.
struct D2D1_ELLIPSE {
  D2D1_POINT_2F point;  // the centre
  FLOAT radiusX;
  FLOAT radiusY;
};

// --- Enumerations ----------------------------------------------------------------

enum D2D1_FACTORY_TYPE : UINT {
  D2D1_FACTORY_TYPE_SINGLE_THREADED = 0,
  D2D1_FACTORY_TYPE_MULTI_THREADED = 1,
};

enum D2D1_DEBUG_LEVEL : UINT {
  D2D1_DEBUG_LEVEL_NONE = 0,
  D2D1_DEBUG_LEVEL_ERROR = 1,
  D2D1_DEBUG_LEVEL_WARNING = 2,
  D2D1_DEBUG_LEVEL_INFORMATION = 3,
};

// Says how the colour channels relate to alpha, so it decides how the same bytes are read: with
// PREMULTIPLIED no colour channel should exceed alpha, with STRAIGHT they are independent, and
// with IGNORE the pixel counts as opaque whatever its alpha byte holds.
enum D2D1_ALPHA_MODE : UINT {
  D2D1_ALPHA_MODE_UNKNOWN = 0,
  D2D1_ALPHA_MODE_PREMULTIPLIED = 1,
  D2D1_ALPHA_MODE_STRAIGHT = 2,
  D2D1_ALPHA_MODE_IGNORE = 3,
};

enum D2D1_RENDER_TARGET_TYPE : UINT {
  D2D1_RENDER_TARGET_TYPE_DEFAULT = 0,
  D2D1_RENDER_TARGET_TYPE_SOFTWARE = 1,
  D2D1_RENDER_TARGET_TYPE_HARDWARE = 2,
};

enum D2D1_RENDER_TARGET_USAGE : UINT {
  D2D1_RENDER_TARGET_USAGE_NONE = 0,
  D2D1_RENDER_TARGET_USAGE_FORCE_BITMAP_REMOTING = 1,
  D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE = 2,
};

enum D2D1_FEATURE_LEVEL : UINT {
  D2D1_FEATURE_LEVEL_DEFAULT = 0,
  D2D1_FEATURE_LEVEL_9 = 0x9100,
  D2D1_FEATURE_LEVEL_10 = 0xA000,
};

// PER_PRIMITIVE smooths the edges of one shape at a time. Two shapes that meet in the middle of a
// pixel cover it by half each, and blending them in turn gives 0.5 + 0.5 × 0.5 = 0.75, not 1, so a
// faint seam can show; meeting on pixel boundaries avoids it.
enum D2D1_ANTIALIAS_MODE : UINT {
  D2D1_ANTIALIAS_MODE_PER_PRIMITIVE = 0,
  D2D1_ANTIALIAS_MODE_ALIASED = 1,
};

// What is painted outside the source's own range. Taking that range as 0 to 1, position 1.25 reads
// 1 under CLAMP, 0.25 under WRAP and 0.75 under MIRROR.
enum D2D1_EXTEND_MODE : UINT {
  D2D1_EXTEND_MODE_CLAMP = 0,
  D2D1_EXTEND_MODE_WRAP = 1,
  D2D1_EXTEND_MODE_MIRROR = 2,
};

// The space in which a gradient's colours are mixed: GAMMA_2_2 blends the stored sRGB values as
// they are, GAMMA_1_0 blends linear light. The midpoint between two stops therefore differs
// between them even with equal stops.
enum D2D1_GAMMA : UINT {
  D2D1_GAMMA_2_2 = 0,
  D2D1_GAMMA_1_0 = 1,
};

enum D2D1_BITMAP_INTERPOLATION_MODE : UINT {
  D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
  D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1,
};

// Its first two values equal those of D2D1_BITMAP_INTERPOLATION_MODE, but the types do not convert
// into each other without a cast. Bitmap brushes and DrawBitmap take the short enum, image brushes
// and DrawImage take this one.
enum D2D1_INTERPOLATION_MODE : UINT {
  D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
  D2D1_INTERPOLATION_MODE_LINEAR = 1,
  D2D1_INTERPOLATION_MODE_CUBIC = 2,
  D2D1_INTERPOLATION_MODE_MULTI_SAMPLE_LINEAR = 3,
  D2D1_INTERPOLATION_MODE_ANISOTROPIC = 4,
  D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC = 5,
};

// Taken by DrawImage alone. With premultiplied pixels SOURCE_OVER is source + destination × (1 -
// source alpha), so a source alpha of 1 replaces the pixel and 0 leaves it as it was.
enum D2D1_COMPOSITE_MODE : UINT {
  D2D1_COMPOSITE_MODE_SOURCE_OVER = 0,
  D2D1_COMPOSITE_MODE_DESTINATION_OVER = 1,
  D2D1_COMPOSITE_MODE_SOURCE_IN = 2,
  D2D1_COMPOSITE_MODE_DESTINATION_IN = 3,
  D2D1_COMPOSITE_MODE_SOURCE_OUT = 4,
  D2D1_COMPOSITE_MODE_DESTINATION_OUT = 5,
  D2D1_COMPOSITE_MODE_SOURCE_ATOP = 6,
  D2D1_COMPOSITE_MODE_DESTINATION_ATOP = 7,
  D2D1_COMPOSITE_MODE_XOR = 8,
  D2D1_COMPOSITE_MODE_PLUS = 9,
  D2D1_COMPOSITE_MODE_SOURCE_COPY = 10,
  D2D1_COMPOSITE_MODE_BOUNDED_SOURCE_COPY = 11,
  D2D1_COMPOSITE_MODE_MASK_INVERT = 12,
};

// Bit flags, hence the values 1, 2, 4 and 8; a new option needs the next free bit so that
// combinations stay distinguishable.
enum D2D1_DRAW_TEXT_OPTIONS : UINT {
  D2D1_DRAW_TEXT_OPTIONS_NONE = 0,
  D2D1_DRAW_TEXT_OPTIONS_NO_SNAP = 1,
  D2D1_DRAW_TEXT_OPTIONS_CLIP = 2,
  D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT = 4,
  D2D1_DRAW_TEXT_OPTIONS_DISABLE_COLOR_BITMAP_SNAPPING = 8,
};
// The built-in | on two of these enumerators gives an integer, which C++ does not turn back into
// the enum, so the result could not be passed as options without a cast at the call. NO_SNAP |
// CLIP is 1 | 2 = 3, a value without a name of its own but valid, because the enum's underlying
// type is fixed as UINT.
constexpr D2D1_DRAW_TEXT_OPTIONS operator|(D2D1_DRAW_TEXT_OPTIONS a, D2D1_DRAW_TEXT_OPTIONS b) {
  return static_cast<D2D1_DRAW_TEXT_OPTIONS>(static_cast<UINT>(a) | static_cast<UINT>(b));
}

// Decides what is inside when outlines overlap. For two nested circles drawn in the same
// direction, a point in the inner one is crossed twice: ALTERNATE finds an even count and leaves a
// hole, WINDING finds a sum of 2, not 0, and fills it. Drawn in opposite directions the sum is 0
// and both modes leave the hole.
enum D2D1_FILL_MODE : UINT {
  D2D1_FILL_MODE_ALTERNATE = 0,
  D2D1_FILL_MODE_WINDING = 1,
};

// HOLLOW takes the figure out of fills and fill hit tests only; its outline can still be stroked.
enum D2D1_FIGURE_BEGIN : UINT {
  D2D1_FIGURE_BEGIN_FILLED = 0,
  D2D1_FIGURE_BEGIN_HOLLOW = 1,
};

// CLOSED adds the segment from the last point back to the start and joins the corner there; OPEN
// leaves two ends that get the stroke style's caps. Filling treats both as closed.
enum D2D1_FIGURE_END : UINT {
  D2D1_FIGURE_END_OPEN = 0,
  D2D1_FIGURE_END_CLOSED = 1,
};

// Bit flags for segments: FORCE_UNSTROKED keeps a segment as a border of the fill while leaving it
// out of the stroke.
enum D2D1_PATH_SEGMENT : UINT {
  D2D1_PATH_SEGMENT_NONE = 0,
  D2D1_PATH_SEGMENT_FORCE_UNSTROKED = 1,
  D2D1_PATH_SEGMENT_FORCE_ROUND_LINE_JOIN = 2,
};

// Directions are as seen on the screen, where y grows downwards.
enum D2D1_SWEEP_DIRECTION : UINT {
  D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE = 0,
  D2D1_SWEEP_DIRECTION_CLOCKWISE = 1,
};

enum D2D1_ARC_SIZE : UINT {
  D2D1_ARC_SIZE_SMALL = 0,
  D2D1_ARC_SIZE_LARGE = 1,
};

// FLAT stops at the end point, while the other styles reach half a stroke width beyond it: a line
// from x = 0 to x = 10 of width 4 covers 0 to 10 with FLAT and -2 to 12 with SQUARE.
enum D2D1_CAP_STYLE : UINT {
  D2D1_CAP_STYLE_FLAT = 0,
  D2D1_CAP_STYLE_SQUARE = 1,
  D2D1_CAP_STYLE_ROUND = 2,
  D2D1_CAP_STYLE_TRIANGLE = 3,
};

// MITER_OR_BEVEL turns into a bevel at corners so sharp that the miter would pass the stroke
// style's miterLimit, which keeps narrow angles from growing long spikes.
enum D2D1_LINE_JOIN : UINT {
  D2D1_LINE_JOIN_MITER = 0,
  D2D1_LINE_JOIN_BEVEL = 1,
  D2D1_LINE_JOIN_ROUND = 2,
  D2D1_LINE_JOIN_MITER_OR_BEVEL = 3,
};

enum D2D1_DASH_STYLE : UINT {
  D2D1_DASH_STYLE_SOLID = 0,
  D2D1_DASH_STYLE_DASH = 1,
  D2D1_DASH_STYLE_DOT = 2,
  D2D1_DASH_STYLE_DASH_DOT = 3,
  D2D1_DASH_STYLE_DASH_DOT_DOT = 4,
  D2D1_DASH_STYLE_CUSTOM = 5,
};

enum D2D1_LAYER_OPTIONS : UINT {
  D2D1_LAYER_OPTIONS_NONE = 0,
  D2D1_LAYER_OPTIONS_INITIALIZE_FOR_CLEARTYPE = 1,
};

// Bit flags, but unlike the text options they get no | operator in this header, so a combination
// such as TARGET | CANNOT_DRAW (1 | 2 = 3) comes out as an integer and must be cast back to the
// enum.
enum D2D1_BITMAP_OPTIONS : UINT {
  D2D1_BITMAP_OPTIONS_NONE = 0,
  D2D1_BITMAP_OPTIONS_TARGET = 1,
  D2D1_BITMAP_OPTIONS_CANNOT_DRAW = 2,
  D2D1_BITMAP_OPTIONS_CPU_READ = 4,
  D2D1_BITMAP_OPTIONS_GDI_COMPATIBLE = 8,
};

// --- Descriptions -------------------------------------------------------------------

struct D2D1_FACTORY_OPTIONS {
  D2D1_DEBUG_LEVEL debugLevel;
};

struct D2D1_PIXEL_FORMAT {
  DXGI_FORMAT format;
  D2D1_ALPHA_MODE alphaMode;
};

// dpiX and dpiY both 0: 96.
struct D2D1_RENDER_TARGET_PROPERTIES {
  // A zero-filled struct asks for the default type, usage and level, leaves format and alpha mode
  // unknown, and means 96 dpi by the rule above.
  D2D1_RENDER_TARGET_TYPE type;
  D2D1_PIXEL_FORMAT pixelFormat;
  FLOAT dpiX;
  FLOAT dpiY;
  D2D1_RENDER_TARGET_USAGE usage;
  D2D1_FEATURE_LEVEL minLevel;
};

// Filling this struct with zeros makes a brush that shows nothing: opacity 0, and a matrix that is
// not the identity. Set opacity to 1 and _11 and _22 of the transform to 1 for a plain brush.
struct D2D1_BRUSH_PROPERTIES {
  FLOAT opacity;
  D2D1_MATRIX_3X2_F transform;
};

// position runs from 0 at the gradient's start to 1 at its end; what lies beyond is up to the
// collection's extend mode.
struct D2D1_GRADIENT_STOP {
  FLOAT position;
  D2D1_COLOR_F color;
};

struct D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES {
  D2D1_POINT_2F startPoint;
  D2D1_POINT_2F endPoint;
};

// gradientOriginOffset is relative to the centre, not a point in the same space: centre (50, 50)
// with offset (10, 0) puts the gradient's origin at (60, 50). Zero gives a gradient that spreads
// evenly from the centre.
struct D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES {
  D2D1_POINT_2F center;
  D2D1_POINT_2F gradientOriginOffset;
  FLOAT radiusX;
  FLOAT radiusY;
};

struct D2D1_BITMAP_BRUSH_PROPERTIES {
  D2D1_EXTEND_MODE extendModeX;
  D2D1_EXTEND_MODE extendModeY;
  D2D1_BITMAP_INTERPOLATION_MODE interpolationMode;
};

struct D2D1_IMAGE_BRUSH_PROPERTIES {
  D2D1_RECT_F sourceRectangle;  // in the image's device-independent pixels
  D2D1_EXTEND_MODE extendModeX;
  D2D1_EXTEND_MODE extendModeY;
  D2D1_INTERPOLATION_MODE interpolationMode;
};

// dpiX and dpiY both 0: 96.
struct D2D1_BITMAP_PROPERTIES {
  D2D1_PIXEL_FORMAT pixelFormat;
  FLOAT dpiX;
  FLOAT dpiY;
};

// Declared but never defined here, so only pointers to it can be passed about.
struct ID2D1ColorContext;

// Repeats the fields of D2D1_BITMAP_PROPERTIES without deriving from it, so a pointer to one
// cannot stand in for the other; the two families of CreateBitmap overloads are told apart by
// this.
struct D2D1_BITMAP_PROPERTIES1 {
  D2D1_PIXEL_FORMAT pixelFormat;
  FLOAT dpiX;
  FLOAT dpiY;
  D2D1_BITMAP_OPTIONS bitmapOptions;
  ID2D1ColorContext* colorContext;  // must be null: no colour management here
};

struct D2D1_STROKE_STYLE_PROPERTIES {
  D2D1_CAP_STYLE startCap;
  D2D1_CAP_STYLE endCap;
  D2D1_CAP_STYLE dashCap;
  D2D1_LINE_JOIN lineJoin;
  // With a stroke 4 wide the half width is 2, so a limit of 10 lets a miter reach 10 × 2 = 20.
  FLOAT miterLimit;  // in half stroke widths
  D2D1_DASH_STYLE dashStyle;
  // Scales with the stroke: an offset of 1.5 on a stroke 4 wide starts 6 units into the dash
  // pattern.
  FLOAT dashOffset;  // in stroke widths
};

// The curve's start is not stored, because it is the sink's current point. point1 and point2 are
// the control points and point3 is the end, which becomes the current point for the next segment.
struct D2D1_BEZIER_SEGMENT {
  D2D1_POINT_2F point1;
  D2D1_POINT_2F point2;
  D2D1_POINT_2F point3;
};

// point1 is the single control point and point2 the end. The same curve as a cubic has its
// controls two thirds of the way from either end to point1: from (0, 0) with point1 (3, 6) and
// point2 (6, 0) they are (2, 4) and (4, 4).
struct D2D1_QUADRATIC_BEZIER_SEGMENT {
  D2D1_POINT_2F point1;
  D2D1_POINT_2F point2;
};

// Describes an arc by its end point and radii (size), not by a centre. Two ellipses of one size
// generally pass through both ends, giving four arcs, and sweepDirection and arcSize choose among
// them. From (0, 0) to (10, 0) with both radii 10, the small arcs turn through 60 degrees and the
// large ones through 300.
struct D2D1_ARC_SEGMENT {
  D2D1_POINT_2F point;
  D2D1_SIZE_F size;
  FLOAT rotationAngle;  // degrees
  D2D1_SWEEP_DIRECTION sweepDirection;
  D2D1_ARC_SIZE arcSize;
};

// Declared ahead of their definitions because the layer parameters below hold pointers to them.
struct ID2D1Geometry;
struct ID2D1Brush;

// The interface pointers are plain ones: the struct takes no reference, so the caller must keep
// the mask and brush alive while it is in use. Opacity and brush multiply, so opacity 0.5 with a
// brush alpha of 0.5 leaves 0.25. They act on the finished layer as a whole, so overlapping opaque
// shapes inside it do not show through one another.
struct D2D1_LAYER_PARAMETERS {
  D2D1_RECT_F contentBounds;
  ID2D1Geometry* geometricMask;  // may be null
  D2D1_ANTIALIAS_MODE maskAntialiasMode;
  D2D1_MATRIX_3X2_F maskTransform;
  FLOAT opacity;
  ID2D1Brush* opacityBrush;  // may be null
  D2D1_LAYER_OPTIONS layerOptions;
};

// --- Resources ---------------------------------------------------------------------

struct ID2D1Factory;

// Every Direct2D object belongs to the factory that made it.
struct ID2D1Resource : IUnknown {
  // By the COM rule for out parameters the pointer comes back with a reference of its own, which
  // the caller must release. The other getters here that hand out interfaces follow the same rule.
  virtual void GetFactory(ID2D1Factory** factory) const = 0;
};
// QueryInterface tells interfaces apart by this id alone, so it must stay unique and must not
// change while callers ask for it.
QUORVEL_INTERFACE_ID(ID2D1Resource, "FC1AF255-5562-4D60-948B-7B3019A87CEE");

// Adds no methods; it is the common type that lets DrawImage and image brushes accept a bitmap as
// an image.
struct ID2D1Image : ID2D1Resource {};
QUORVEL_INTERFACE_ID(ID2D1Image, "D6314B4C-63E9-4456-99B7-06EC9BE0ABBB");

struct ID2D1Bitmap : ID2D1Image {
  // In device-independent pixels: the pixel size × 96 / dpi.
  virtual D2D1_SIZE_F GetSize() const = 0;
  // Counts real pixels and does not depend on the dpi: a bitmap of 300 × 150 pixels at 144 dpi
  // reports 300 × 150 here and 300 × 96 / 144 = 200 by 100 from GetSize. Use this one to index
  // pixels and GetSize to lay things out.
  virtual D2D1_SIZE_U GetPixelSize() const = 0;
  virtual D2D1_PIXEL_FORMAT GetPixelFormat() const = 0;
  virtual void GetDpi(FLOAT* dpiX, FLOAT* dpiY) const = 0;
  // Rows of pitch bytes in the bitmap's format into dstRect (null: all).
  virtual HRESULT CopyFromMemory(const D2D1_RECT_U* dstRect, const void* srcData, UINT32 pitch) = 0;
};
QUORVEL_INTERFACE_ID(ID2D1Bitmap, "4592B459-2AD3-4BBE-9FC3-C7B3F988604D");

struct ID2D1Bitmap1 : ID2D1Bitmap {
  virtual void GetColorContext(ID2D1ColorContext** colorContext) const = 0;
  virtual D2D1_BITMAP_OPTIONS GetOptions() const = 0;
  // The surface a bitmap made over one draws from; null (with an error) for
  // a bitmap with pixels of its own.
  virtual HRESULT GetSurface(IDXGISurface** surface) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1Bitmap1, "F400EA3F-EA19-44CB-A089-F26AFBCC3EF0");

struct ID2D1Brush : ID2D1Resource {
  virtual void SetOpacity(FLOAT opacity) = 0;
  // From brush space to the space the brush is used in.
  virtual void SetTransform(const D2D1_MATRIX_3X2_F* transform) = 0;
  virtual FLOAT GetOpacity() const = 0;
  virtual void GetTransform(D2D1_MATRIX_3X2_F* transform) const = 0;

  // Passing &transform selects the virtual pointer overload, so this does not call itself. A class
  // that overrides SetTransform hides this form for calls made through the class's own type; calls
  // through an ID2D1Brush pointer still find it.
  void SetTransform(const D2D1_MATRIX_3X2_F& transform) { SetTransform(&transform); }
};
QUORVEL_INTERFACE_ID(ID2D1Brush, "50F1F5B5-9381-4802-8B75-B746D286B528");

struct ID2D1SolidColorBrush : ID2D1Brush {
  virtual void SetColor(const D2D1_COLOR_F* color) = 0;
  virtual D2D1_COLOR_F GetColor() const = 0;

  // Lets a caller pass a temporary colour. The address is good only until the call's full
  // expression ends, so an implementation must copy the colour, not keep the pointer.
  void SetColor(const D2D1_COLOR_F& color) { SetColor(&color); }
};
QUORVEL_INTERFACE_ID(ID2D1SolidColorBrush, "AB6873DD-E51F-4FFB-B469-AFEF3868013F");

// Has getters but no setters: the stops are fixed when the collection is made, and other colours
// need a new collection.
struct ID2D1GradientStopCollection : ID2D1Resource {
  virtual UINT32 GetGradientStopCount() const = 0;
  // Writes into an array that the caller provides, with count saying how many entries it has; ask
  // GetGradientStopCount first to size it.
  virtual void GetGradientStops(D2D1_GRADIENT_STOP* stops, UINT32 count) const = 0;
  virtual D2D1_GAMMA GetColorInterpolationGamma() const = 0;
  virtual D2D1_EXTEND_MODE GetExtendMode() const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1GradientStopCollection, "9E83C083-9AF2-4252-AD44-86686B2E93DD");

// The end points can be moved after creation but the stop collection can only be read, so changing
// the colours takes a new brush.
struct ID2D1LinearGradientBrush : ID2D1Brush {
  virtual void SetStartPoint(D2D1_POINT_2F startPoint) = 0;
  virtual void SetEndPoint(D2D1_POINT_2F endPoint) = 0;
  virtual D2D1_POINT_2F GetStartPoint() const = 0;
  virtual D2D1_POINT_2F GetEndPoint() const = 0;
  virtual void GetGradientStopCollection(ID2D1GradientStopCollection** collection) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1LinearGradientBrush, "87519598-4E48-488A-8683-EC1999A63E46");

// As with the linear brush, the shape can be changed and the stops cannot.
struct ID2D1RadialGradientBrush : ID2D1Brush {
  virtual void SetCenter(D2D1_POINT_2F center) = 0;
  virtual void SetGradientOriginOffset(D2D1_POINT_2F gradientOriginOffset) = 0;
  virtual void SetRadiusX(FLOAT radiusX) = 0;
  virtual void SetRadiusY(FLOAT radiusY) = 0;
  virtual D2D1_POINT_2F GetCenter() const = 0;
  virtual D2D1_POINT_2F GetGradientOriginOffset() const = 0;
  virtual FLOAT GetRadiusX() const = 0;
  virtual FLOAT GetRadiusY() const = 0;
  virtual void GetGradientStopCollection(ID2D1GradientStopCollection** collection) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1RadialGradientBrush, "F7FEF8CE-D2E4-4947-ABCF-62EDB5F56549");

// Paints a bitmap from (0, 0) in brush space, repeated by its extend modes.
struct ID2D1BitmapBrush : ID2D1Brush {
  virtual void SetExtendModeX(D2D1_EXTEND_MODE extendModeX) = 0;
  virtual void SetExtendModeY(D2D1_EXTEND_MODE extendModeY) = 0;
  virtual void SetInterpolationMode(D2D1_BITMAP_INTERPOLATION_MODE interpolationMode) = 0;
  // Lets one brush be reused for another bitmap while its extend modes, interpolation, opacity and
  // transform remain separate settings.
  virtual void SetBitmap(ID2D1Bitmap* bitmap) = 0;
  virtual D2D1_EXTEND_MODE GetExtendModeX() const = 0;
  virtual D2D1_EXTEND_MODE GetExtendModeY() const = 0;
  virtual D2D1_BITMAP_INTERPOLATION_MODE GetInterpolationMode() const = 0;
  virtual void GetBitmap(ID2D1Bitmap** bitmap) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1BitmapBrush, "BBE34EBB-D048-4B61-BF36-A89AD035F87F");

// Paints the source rectangle of an image, where it lies in the image's
// space, repeated by the extend modes.
struct ID2D1ImageBrush : ID2D1Brush {
  virtual void SetImage(ID2D1Image* image) = 0;
  virtual void SetExtendModeX(D2D1_EXTEND_MODE extendModeX) = 0;
  virtual void SetExtendModeY(D2D1_EXTEND_MODE extendModeY) = 0;
  virtual void SetInterpolationMode(D2D1_INTERPOLATION_MODE interpolationMode) = 0;
  // Uses the image's device-independent pixels, like the sourceRectangle field of the creation
  // properties, so at 192 dpi a rectangle 50 wide selects 100 pixels.
  virtual void SetSourceRectangle(const D2D1_RECT_F* sourceRectangle) = 0;
  virtual void GetImage(ID2D1Image** image) const = 0;
  virtual D2D1_EXTEND_MODE GetExtendModeX() const = 0;
  virtual D2D1_EXTEND_MODE GetExtendModeY() const = 0;
  virtual D2D1_INTERPOLATION_MODE GetInterpolationMode() const = 0;
  virtual void GetSourceRectangle(D2D1_RECT_F* sourceRectangle) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1ImageBrush, "DCDB8934-E49E-4F21-8286-33496AB530DF");

struct ID2D1StrokeStyle : ID2D1Resource {
  virtual D2D1_CAP_STYLE GetStartCap() const = 0;
  virtual D2D1_CAP_STYLE GetEndCap() const = 0;
  virtual D2D1_CAP_STYLE GetDashCap() const = 0;
  virtual FLOAT GetMiterLimit() const = 0;
  virtual D2D1_LINE_JOIN GetLineJoin() const = 0;
  virtual FLOAT GetDashOffset() const = 0;
  virtual D2D1_DASH_STYLE GetDashStyle() const = 0;
  virtual UINT32 GetDashesCount() const = 0;
  // Fills the caller's array, sized with GetDashesCount. The lengths are in stroke widths: a
  // pattern {2, 1} on a stroke 4 wide draws 8 and skips 4.
  virtual void GetDashes(FLOAT* dashes, UINT32 count) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1StrokeStyle, "446258CD-B77E-4ADC-9E76-C52AF1C8F538");

// --- Geometries ------------------------------------------------------------------------

// The flattening tolerance that the overloads without one use.
constexpr FLOAT D2D1_DEFAULT_FLATTENING_TOLERANCE = 0.25f;

struct ID2D1Geometry : ID2D1Resource {
  // Whether the outline drawn with that width and style (under the world
  // transform, which may be null) covers the point.
  virtual HRESULT StrokeContainsPoint(D2D1_POINT_2F point, FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle,
                                      const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
                                      BOOL* contains) const = 0;
  // Whether filling the geometry (under the world transform) covers the
  // point. Hollow figures fill nothing.
  virtual HRESULT FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* worldTransform,
                                    FLOAT flatteningTolerance, BOOL* contains) const = 0;

  // Has one parameter fewer than the virtual method, which is how the compiler tells them apart,
  // and supplies the default tolerance. A smaller tolerance follows curves more closely at the
  // price of more line segments.
  HRESULT StrokeContainsPoint(D2D1_POINT_2F point, FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle,
                              const D2D1_MATRIX_3X2_F* worldTransform, BOOL* contains) const {
    return StrokeContainsPoint(point, strokeWidth, strokeStyle, worldTransform, D2D1_DEFAULT_FLATTENING_TOLERANCE,
                               contains);
  }
  // The answer arrives in contains, while the HRESULT tells whether the question could be answered
  // at all. Check it before reading contains: a path geometry whose sink is still open cannot be
  // asked.
  HRESULT FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* worldTransform, BOOL* contains) const {
    return FillContainsPoint(point, worldTransform, D2D1_DEFAULT_FLATTENING_TOLERANCE, contains);
  }
};
QUORVEL_INTERFACE_ID(ID2D1Geometry, "ED6A1829-DE88-44F0-8CA4-01C29DE944DA");

// Offers only a getter, like the rounded rectangle and ellipse below, so a different shape means a
// new geometry.
struct ID2D1RectangleGeometry : ID2D1Geometry {
  virtual void GetRect(D2D1_RECT_F* rect) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1RectangleGeometry, "179FDCAD-06BB-4572-8E77-AEC35B2B204A");

struct ID2D1RoundedRectangleGeometry : ID2D1Geometry {
  virtual void GetRoundedRect(D2D1_ROUNDED_RECT* roundedRect) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1RoundedRectangleGeometry, "8D7D77F5-4CB8-4679-B906-39216AB968E2");

struct ID2D1EllipseGeometry : ID2D1Geometry {
  virtual void GetEllipse(D2D1_ELLIPSE* ellipse) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1EllipseGeometry, "DEF9FB83-51A7-4FCC-8217-8E4E004D17C6");

// The figures of all its members, filled together with the group's mode.
struct ID2D1GeometryGroup : ID2D1Geometry {
  virtual D2D1_FILL_MODE GetFillMode() const = 0;
  virtual UINT32 GetSourceGeometryCount() const = 0;
  // The caller's array receives at most count interface pointers; GetSourceGeometryCount gives the
  // size for all of them.
  virtual void GetSourceGeometries(ID2D1Geometry** geometries, UINT32 count) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1GeometryGroup, "3C688695-FD94-4DA5-A20C-C83200B4A516");

// The transform moves the figures; strokes keep their width.
struct ID2D1TransformedGeometry : ID2D1Geometry {
  // The source and the matrix are kept apart, which is what keeps strokes unscaled. A 10 × 10
  // rectangle scaled by 2 here and stroked 3 wide gives a 20 × 20 outline still 3 wide; scaling
  // through the target's SetTransform instead would make the stroke 6 wide.
  virtual void GetSourceGeometry(ID2D1Geometry** source) const = 0;
  virtual void GetTransform(D2D1_MATRIX_3X2_F* transform) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1TransformedGeometry, "34789E44-0C37-4E60-95FB-58A918A774F0");

// Builds the figures of a path geometry. Errors (a segment outside a figure,
// a figure begun inside another) surface at Close.
struct ID2D1SimplifiedGeometrySink : IUnknown {
  // Applies to the whole geometry, so it belongs before the first BeginFigure.
  virtual void SetFillMode(D2D1_FILL_MODE fillMode) = 0;
  // Stays in force for the segments added after it until it is called again.
  virtual void SetSegmentFlags(D2D1_PATH_SEGMENT vertexFlags) = 0;
  // A figure runs from here through the Add calls to EndFigure, and startPoint is the first
  // current point. Begin at (0, 0), add lines to (10, 0) and (10, 10), end with CLOSED, and the
  // result is a triangle.
  virtual void BeginFigure(D2D1_POINT_2F startPoint, D2D1_FIGURE_BEGIN figureBegin) = 0;
  virtual void AddLines(const D2D1_POINT_2F* points, UINT32 pointsCount) = 0;
  virtual void AddBeziers(const D2D1_BEZIER_SEGMENT* beziers, UINT32 beziersCount) = 0;
  virtual void EndFigure(D2D1_FIGURE_END figureEnd) = 0;
  // The one method of the sink that returns a result, so a caller that ignores it never learns
  // that a figure was malformed.
  virtual HRESULT Close() = 0;
};
QUORVEL_INTERFACE_ID(ID2D1SimplifiedGeometrySink, "4B36E24B-048A-4B5B-ACB5-D0904C6407EA");

// Adds single segments, quadratic curves and arcs to the lines and cubics of the simplified sink.
// They continue from the same current point, so calls of both interfaces can be mixed within a
// figure.
struct ID2D1GeometrySink : ID2D1SimplifiedGeometrySink {
  virtual void AddLine(D2D1_POINT_2F point) = 0;
  virtual void AddBezier(const D2D1_BEZIER_SEGMENT* bezier) = 0;
  virtual void AddQuadraticBezier(const D2D1_QUADRATIC_BEZIER_SEGMENT* bezier) = 0;
  virtual void AddQuadraticBeziers(const D2D1_QUADRATIC_BEZIER_SEGMENT* beziers, UINT32 beziersCount) = 0;
  virtual void AddArc(const D2D1_ARC_SEGMENT* arc) = 0;

  void AddBezier(const D2D1_BEZIER_SEGMENT& bezier) { AddBezier(&bezier); }
  void AddQuadraticBezier(const D2D1_QUADRATIC_BEZIER_SEGMENT& bezier) { AddQuadraticBezier(&bezier); }
  void AddArc(const D2D1_ARC_SEGMENT& arc) { AddArc(&arc); }
};
QUORVEL_INTERFACE_ID(ID2D1GeometrySink, "00A132F2-8C77-4632-8563-80ED6BA01D0B");

// Opened once: a second Open, or one after Close, is D2DERR_WRONG_STATE. Until
// its sink is closed the geometry cannot be drawn or asked.
struct ID2D1PathGeometry : ID2D1Geometry {
  // The order is Open, the figures, Close on the sink, and only then drawing or hit testing.
  virtual HRESULT Open(ID2D1GeometrySink** geometrySink) = 0;
  // Returns the count through a pointer and a result beside it, unlike the counts of other
  // resources, because the call can fail.
  virtual HRESULT GetSegmentCount(UINT32* count) const = 0;
  virtual HRESULT GetFigureCount(UINT32* count) const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1PathGeometry, "44D08714-209C-49A4-8EC6-E34B0838A54D");

// --- Render targets -----------------------------------------------------------------

struct ID2D1Layer : ID2D1Resource {
  virtual D2D1_SIZE_F GetSize() const = 0;
};
QUORVEL_INTERFACE_ID(ID2D1Layer, "DB8A521A-3ADF-452D-BBBE-B7ACD036869D");

// Coordinates are device-independent pixels (DIPs): a target of dpi D spans
// pixels × 96 / D of them on each axis. Drawing happens between BeginDraw and
// EndDraw on one thread; the calls in between report nothing, and EndDraw
// returns the first error since BeginDraw, with the tags set at the failing
// call.
struct ID2D1RenderTarget : ID2D1Resource {
  // Row y of the source starts y × pitch bytes after srcData. Pitch may exceed the visible row: 3
  // pixels of 4 bytes need 12, and a pitch of 16 skips 4 bytes of padding per row.
  virtual HRESULT CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
                               const D2D1_BITMAP_PROPERTIES* bitmapProperties, ID2D1Bitmap** bitmap) = 0;
  virtual HRESULT CreateBitmapBrush(ID2D1Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                                    const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1BitmapBrush** bitmapBrush) = 0;
  virtual HRESULT CreateSolidColorBrush(const D2D1_COLOR_F* color, const D2D1_BRUSH_PROPERTIES* brushProperties,
                                        ID2D1SolidColorBrush** solidColorBrush) = 0;
  virtual HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* gradientStops, UINT32 gradientStopsCount,
                                               D2D1_GAMMA colorInterpolationGamma, D2D1_EXTEND_MODE extendMode,
                                               ID2D1GradientStopCollection** gradientStopCollection) = 0;
  virtual HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* linearGradientBrushProperties,
                                            const D2D1_BRUSH_PROPERTIES* brushProperties,
                                            ID2D1GradientStopCollection* gradientStopCollection,
                                            ID2D1LinearGradientBrush** linearGradientBrush) = 0;
  virtual HRESULT CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES* radialGradientBrushProperties,
                                            const D2D1_BRUSH_PROPERTIES* brushProperties,
                                            ID2D1GradientStopCollection* gradientStopCollection,
                                            ID2D1RadialGradientBrush** radialGradientBrush) = 0;
  virtual HRESULT CreateLayer(const D2D1_SIZE_F* size, ID2D1Layer** layer) = 0;

  // The stroke is centred on the line: at y = 10 a width of 4 covers 8 to 12. At 96 dpi a width of
  // 1 at y = 10 covers half of two pixel rows and looks blurred when antialiased; y = 10.5 fills
  // exactly one row.
  virtual void DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                        ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
  // The stroke lies half inside and half outside the edges: for {10, 10, 30, 20} and width 2 the
  // outer edge runs from x = 9 to 31 and the inner one from 11 to 29. FillRectangle with the same
  // rectangle covers 10 to 30.
  virtual void DrawRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                             ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
  virtual void FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) = 0;
  virtual void DrawRoundedRectangle(const D2D1_ROUNDED_RECT* roundedRect, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                                    ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
  virtual void FillRoundedRectangle(const D2D1_ROUNDED_RECT* roundedRect, ID2D1Brush* brush) = 0;
  virtual void DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                           ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
  virtual void FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) = 0;
  virtual void DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                            ID2D1StrokeStyle* strokeStyle = nullptr) = 0;
  // The opacity brush, when given, multiplies the coverage by its alpha.
  virtual void FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, ID2D1Brush* opacityBrush = nullptr) = 0;
  // sourceRectangle null: the whole bitmap; destinationRectangle null: the
  // bitmap's size at (0, 0).
  virtual void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle = nullptr, FLOAT opacity = 1.0f,
                          D2D1_BITMAP_INTERPOLATION_MODE interpolationMode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                          const D2D1_RECT_F* sourceRectangle = nullptr) = 0;
  // Lays the text out in the rectangle with the format and draws it.
  virtual void DrawText(const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
                        const D2D1_RECT_F* layoutRect, ID2D1Brush* defaultFillBrush,
                        D2D1_DRAW_TEXT_OPTIONS options = D2D1_DRAW_TEXT_OPTIONS_NONE,
                        DWRITE_MEASURING_MODE measuringMode = DWRITE_MEASURING_MODE_NATURAL) = 0;
  // The layout's box with its top-left corner at origin.
  virtual void DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout, ID2D1Brush* defaultFillBrush,
                              D2D1_DRAW_TEXT_OPTIONS options = D2D1_DRAW_TEXT_OPTIONS_NONE) = 0;

  // Replaces the current transform, it does not multiply with it. To nest one, read the old matrix
  // with GetTransform, set the product and put the old one back afterwards.
  virtual void SetTransform(const D2D1_MATRIX_3X2_F* transform) = 0;
  virtual void GetTransform(D2D1_MATRIX_3X2_F* transform) const = 0;
  // Two numbers of the caller's choice that mark the calls that follow. Since drawing calls report
  // nothing themselves, setting new tags before a group of calls is how an error from EndDraw is
  // traced to that group.
  virtual void SetTags(D2D1_TAG tag1, D2D1_TAG tag2) = 0;
  virtual void GetTags(D2D1_TAG* tag1 = nullptr, D2D1_TAG* tag2 = nullptr) const = 0;

  // Layers and clips nest together and are popped in reverse order. A layer
  // draws its content through its bounds, mask, opacity and opacity brush.
  virtual void PushLayer(const D2D1_LAYER_PARAMETERS* layerParameters, ID2D1Layer* layer) = 0;
  // Ends the innermost push, which must have been a PushLayer. What was drawn in the layer reaches
  // the target through its mask and opacity at this point.
  virtual void PopLayer() = 0;
  virtual HRESULT Flush(D2D1_TAG* tag1 = nullptr, D2D1_TAG* tag2 = nullptr) = 0;
  // The rectangle is taken through the transform; under a transform that
  // turns it, its bounding box clips.
  virtual void PushAxisAlignedClip(const D2D1_RECT_F* clipRect, D2D1_ANTIALIAS_MODE antialiasMode) = 0;
  virtual void PopAxisAlignedClip() = 0;
  // Fills what the clips let through, whatever the transform; null clears to
  // transparent black.
  virtual void Clear(const D2D1_COLOR_F* clearColor = nullptr) = 0;
  // Must be paired with EndDraw on every path, early returns included: over a DXGI surface the
  // pixels stay locked until then, and with a multi-threaded factory so does the factory's lock,
  // which would hold up other threads.
  virtual void BeginDraw() = 0;
  // The result has to be checked, because a frame whose calls failed looks no different to the
  // caller until here.
  virtual HRESULT EndDraw(D2D1_TAG* tag1 = nullptr, D2D1_TAG* tag2 = nullptr) = 0;

  virtual D2D1_PIXEL_FORMAT GetPixelFormat() const = 0;
  virtual void GetDpi(FLOAT* dpiX, FLOAT* dpiY) const = 0;
  virtual D2D1_SIZE_F GetSize() const = 0;
  virtual D2D1_SIZE_U GetPixelSize() const = 0;
  virtual UINT32 GetMaximumBitmapSize() const = 0;

  HRESULT CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
                       const D2D1_BITMAP_PROPERTIES& bitmapProperties, ID2D1Bitmap** bitmap) {
    return CreateBitmap(size, srcData, pitch, &bitmapProperties, bitmap);
  }
  // Passes null for the brush properties and so leaves opacity and transform to the
  // implementation's defaults; the overload below is for setting them.
  HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color, ID2D1SolidColorBrush** solidColorBrush) {
    return CreateSolidColorBrush(&color, nullptr, solidColorBrush);
  }
  HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color, const D2D1_BRUSH_PROPERTIES& brushProperties,
                                ID2D1SolidColorBrush** solidColorBrush) {
    return CreateSolidColorBrush(&color, &brushProperties, solidColorBrush);
  }
  // Both property pointers are null here; the next overload sets the extend and interpolation
  // modes but still no opacity or transform.
  HRESULT CreateBitmapBrush(ID2D1Bitmap* bitmap, ID2D1BitmapBrush** bitmapBrush) {
    return CreateBitmapBrush(bitmap, nullptr, nullptr, bitmapBrush);
  }
  HRESULT CreateBitmapBrush(ID2D1Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES& bitmapBrushProperties,
                            ID2D1BitmapBrush** bitmapBrush) {
    return CreateBitmapBrush(bitmap, &bitmapBrushProperties, nullptr, bitmapBrush);
  }
  // Fixes the two settings it leaves out: colours are mixed as sRGB values, and beyond the first
  // and last stop the end colours continue.
  HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* gradientStops, UINT32 gradientStopsCount,
                                       ID2D1GradientStopCollection** gradientStopCollection) {
    return CreateGradientStopCollection(gradientStops, gradientStopsCount, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP,
                                        gradientStopCollection);
  }
  HRESULT CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES& properties,
                                    ID2D1GradientStopCollection* stops, ID2D1LinearGradientBrush** brush) {
    return CreateLinearGradientBrush(&properties, nullptr, stops, brush);
  }
  HRESULT CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES& properties,
                                    ID2D1GradientStopCollection* stops, ID2D1RadialGradientBrush** brush) {
    return CreateRadialGradientBrush(&properties, nullptr, stops, brush);
  }
  // Creates a layer without stating a size; the one-argument form cannot be confused with the
  // virtual two-argument one.
  HRESULT CreateLayer(ID2D1Layer** layer) { return CreateLayer(nullptr, layer); }
  // Repeats the defaults of the virtual method, because default arguments belong to the
  // declaration that the call names. A changed default must be changed in both places, or passing
  // a reference would draw a different width than passing a pointer.
  void DrawRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                     ID2D1StrokeStyle* strokeStyle = nullptr) {
    DrawRectangle(&rect, brush, strokeWidth, strokeStyle);
  }
  void FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) { FillRectangle(&rect, brush); }
  void DrawRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                            ID2D1StrokeStyle* strokeStyle = nullptr) {
    DrawRoundedRectangle(&roundedRect, brush, strokeWidth, strokeStyle);
  }
  void FillRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, ID2D1Brush* brush) {
    FillRoundedRectangle(&roundedRect, brush);
  }
  void DrawEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                   ID2D1StrokeStyle* strokeStyle = nullptr) {
    DrawEllipse(&ellipse, brush, strokeWidth, strokeStyle);
  }
  void FillEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush) { FillEllipse(&ellipse, brush); }
  // The destination has no default here, so DrawBitmap(bitmap) alone selects the pointer version,
  // with a null destination. The source rectangle stays a pointer, so the whole bitmap can still
  // be asked for.
  void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F& destinationRectangle, FLOAT opacity = 1.0f,
                  D2D1_BITMAP_INTERPOLATION_MODE interpolationMode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                  const D2D1_RECT_F* sourceRectangle = nullptr) {
    DrawBitmap(bitmap, &destinationRectangle, opacity, interpolationMode, sourceRectangle);
  }
  void DrawText(const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat, const D2D1_RECT_F& layoutRect,
                ID2D1Brush* defaultFillBrush, D2D1_DRAW_TEXT_OPTIONS options = D2D1_DRAW_TEXT_OPTIONS_NONE,
                DWRITE_MEASURING_MODE measuringMode = DWRITE_MEASURING_MODE_NATURAL) {
    DrawText(string, stringLength, textFormat, &layoutRect, defaultFillBrush, options, measuringMode);
  }
  void SetTransform(const D2D1_MATRIX_3X2_F& transform) { SetTransform(&transform); }
  // The parameters are passed by address and may be a temporary, so what the layer needs at
  // PopLayer must be copied or referenced during this call.
  void PushLayer(const D2D1_LAYER_PARAMETERS& layerParameters, ID2D1Layer* layer) {
    PushLayer(&layerParameters, layer);
  }
  void PushAxisAlignedClip(const D2D1_RECT_F& clipRect, D2D1_ANTIALIAS_MODE antialiasMode) {
    PushAxisAlignedClip(&clipRect, antialiasMode);
  }
  // Clear() without an argument goes to the virtual method with null; a colour passed by value or
  // as a temporary comes here.
  void Clear(const D2D1_COLOR_F& clearColor) { Clear(&clearColor); }
};
QUORVEL_INTERFACE_ID(ID2D1RenderTarget, "B4E7C301-F71A-4B34-B1A2-CA470D481A07");

// The Direct2D 1.1 face of a render target: bitmaps over DXGI surfaces, image
// brushes and images.
struct ID2D1DeviceContext : ID2D1RenderTarget {
  using ID2D1RenderTarget::CreateBitmap;
  using ID2D1RenderTarget::CreateBitmapBrush;

  // Declaring CreateBitmap here would hide the inherited overloads of that name, which is why the
  // using declaration brings them back. Even with null properties the out pointer picks the
  // overload: ID2D1Bitmap1** selects this one and ID2D1Bitmap** the older one.
  virtual HRESULT CreateBitmap(D2D1_SIZE_U size, const void* sourceData, UINT32 pitch,
                               const D2D1_BITMAP_PROPERTIES1* bitmapProperties, ID2D1Bitmap1** bitmap) = 0;
  // A bitmap that draws the surface's current pixels. Properties null: the
  // surface's format, premultiplied, 96 dpi.
  virtual HRESULT CreateBitmapFromDxgiSurface(IDXGISurface* surface, const D2D1_BITMAP_PROPERTIES1* bitmapProperties,
                                              ID2D1Bitmap1** bitmap) = 0;
  virtual HRESULT CreateImageBrush(ID2D1Image* image, const D2D1_IMAGE_BRUSH_PROPERTIES* imageBrushProperties,
                                   const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1ImageBrush** imageBrush) = 0;
  // The image rectangle (null: the whole image) with its top-left corner at
  // the target offset (null: (0, 0)).
  virtual void DrawImage(ID2D1Image* image, const D2D1_POINT_2F* targetOffset = nullptr,
                         const D2D1_RECT_F* imageRectangle = nullptr,
                         D2D1_INTERPOLATION_MODE interpolationMode = D2D1_INTERPOLATION_MODE_LINEAR,
                         D2D1_COMPOSITE_MODE compositeMode = D2D1_COMPOSITE_MODE_SOURCE_OVER) = 0;

  HRESULT CreateBitmap(D2D1_SIZE_U size, const void* sourceData, UINT32 pitch,
                       const D2D1_BITMAP_PROPERTIES1& bitmapProperties, ID2D1Bitmap1** bitmap) {
    return CreateBitmap(size, sourceData, pitch, &bitmapProperties, bitmap);
  }
  // Passes null for the general brush properties, so opacity and transform are left at their
  // defaults and only the image settings come from the caller.
  HRESULT CreateImageBrush(ID2D1Image* image, const D2D1_IMAGE_BRUSH_PROPERTIES& imageBrushProperties,
                           ID2D1ImageBrush** imageBrush) {
    return CreateImageBrush(image, &imageBrushProperties, nullptr, imageBrush);
  }
  // Takes the offset by value and skips the image rectangle, so the whole image is drawn. To draw
  // part of an image use the virtual form, where the rectangle comes before the two modes.
  void DrawImage(ID2D1Image* image, D2D1_POINT_2F targetOffset,
                 D2D1_INTERPOLATION_MODE interpolationMode = D2D1_INTERPOLATION_MODE_LINEAR,
                 D2D1_COMPOSITE_MODE compositeMode = D2D1_COMPOSITE_MODE_SOURCE_OVER) {
    DrawImage(image, &targetOffset, nullptr, interpolationMode, compositeMode);
  }
};
QUORVEL_INTERFACE_ID(ID2D1DeviceContext, "0CB15FBE-17A6-46E6-B3F0-C06F9F0E96B2");

// --- Factories -------------------------------------------------------------------------

struct ID2D1Factory : IUnknown {
  virtual HRESULT CreateRectangleGeometry(const D2D1_RECT_F* rectangle, ID2D1RectangleGeometry** rectangleGeometry) = 0;
  virtual HRESULT CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT* roundedRectangle,
                                                 ID2D1RoundedRectangleGeometry** roundedRectangleGeometry) = 0;
  virtual HRESULT CreateEllipseGeometry(const D2D1_ELLIPSE* ellipse, ID2D1EllipseGeometry** ellipseGeometry) = 0;
  // geometries points to an array of geometriesCount interface pointers. The members are filled as
  // one shape, so fillMode also decides what happens where two of them overlap.
  virtual HRESULT CreateGeometryGroup(D2D1_FILL_MODE fillMode, ID2D1Geometry** geometries, UINT32 geometriesCount,
                                      ID2D1GeometryGroup** geometryGroup) = 0;
  virtual HRESULT CreateTransformedGeometry(ID2D1Geometry* sourceGeometry, const D2D1_MATRIX_3X2_F* transform,
                                            ID2D1TransformedGeometry** transformedGeometry) = 0;
  // The new geometry is empty and cannot be used yet: it needs Open, its figures and a successful
  // Close first.
  virtual HRESULT CreatePathGeometry(ID2D1PathGeometry** pathGeometry) = 0;
  // dashes: the lengths of a custom dash pattern in stroke widths, only with
  // D2D1_DASH_STYLE_CUSTOM.
  virtual HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES* strokeStyleProperties, const FLOAT* dashes,
                                    UINT32 dashesCount, ID2D1StrokeStyle** strokeStyle) = 0;
  // A target over a texture of the software device (B8G8R8A8_UNORM, one
  // sample, render-target bound, on a device made with BGRA support). Its
  // pixels are locked from BeginDraw to EndDraw.
  virtual HRESULT CreateDxgiSurfaceRenderTarget(IDXGISurface* dxgiSurface,
                                                const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
                                                ID2D1RenderTarget** renderTarget) = 0;

  HRESULT CreateRectangleGeometry(const D2D1_RECT_F& rectangle, ID2D1RectangleGeometry** rectangleGeometry) {
    return CreateRectangleGeometry(&rectangle, rectangleGeometry);
  }
  HRESULT CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT& roundedRectangle,
                                         ID2D1RoundedRectangleGeometry** roundedRectangleGeometry) {
    return CreateRoundedRectangleGeometry(&roundedRectangle, roundedRectangleGeometry);
  }
  HRESULT CreateEllipseGeometry(const D2D1_ELLIPSE& ellipse, ID2D1EllipseGeometry** ellipseGeometry) {
    return CreateEllipseGeometry(&ellipse, ellipseGeometry);
  }
  // The reference makes the transform mandatory in this form, and the source geometry stays the
  // first argument as in the virtual one.
  HRESULT CreateTransformedGeometry(ID2D1Geometry* sourceGeometry, const D2D1_MATRIX_3X2_F& transform,
                                    ID2D1TransformedGeometry** transformedGeometry) {
    return CreateTransformedGeometry(sourceGeometry, &transform, transformedGeometry);
  }
  // Only the properties become a reference. dashes remains a pointer, so null with a count of 0
  // can be passed for the built-in dash styles.
  HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES& strokeStyleProperties, const FLOAT* dashes,
                            UINT32 dashesCount, ID2D1StrokeStyle** strokeStyle) {
    return CreateStrokeStyle(&strokeStyleProperties, dashes, dashesCount, strokeStyle);
  }
  HRESULT CreateDxgiSurfaceRenderTarget(IDXGISurface* dxgiSurface,
                                        const D2D1_RENDER_TARGET_PROPERTIES& renderTargetProperties,
                                        ID2D1RenderTarget** renderTarget) {
    return CreateDxgiSurfaceRenderTarget(dxgiSurface, &renderTargetProperties, renderTarget);
  }
};
QUORVEL_INTERFACE_ID(ID2D1Factory, "E3F85EB5-45CC-4F2B-BB69-2BE4F93D8CCA");

// Adds no methods to ID2D1Factory; it gives code that asks for the 1.1 factory a type and an id of
// its own.
struct ID2D1Factory1 : ID2D1Factory {};
QUORVEL_INTERFACE_ID(ID2D1Factory1, "B62BF1C1-B352-49A1-943C-D25B11DF910C");

// The lock of a multi-threaded factory, which its targets also hold from
// BeginDraw to EndDraw. Enter may be called again on the thread that holds
// it; each Enter needs its Leave. A single-threaded factory has no lock:
// Enter and Leave do nothing.
struct ID2D1Multithread : IUnknown {
  virtual BOOL GetMultithreadProtected() const = 0;
  // The lock counts its entries: after two calls on one thread the first Leave keeps it held and
  // the second frees it. Hold it around work on the shared surface outside Direct2D that must not
  // overlap another thread's drawing.
  virtual void Enter() = 0;
  virtual void Leave() = 0;
};
QUORVEL_INTERFACE_ID(ID2D1Multithread, "A6BE405E-1EFB-418E-9248-623358992FDF");

// E_INVALIDARG for an unknown type or debug level, E_POINTER for a null out,
// E_NOINTERFACE for an IID that is not a factory's.
extern "C" D2D1_API HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid,
                                              const D2D1_FACTORY_OPTIONS* options, void** factory);

// Takes the id from the type of the pointer, so the id asked for and the pointer filled in cannot
// disagree: with an ID2D1Factory1** it asks for ID2D1Factory1's id. The exported function has C
// linkage and cannot be overloaded under it, which is why the typed forms are templates. Options
// are null here.
template <typename Factory>
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, Factory** factory) {
  return D2D1CreateFactory(factoryType, uuid_of<Factory>(), nullptr, reinterpret_cast<void**>(factory));
}

// The same call with the debug level passed on; options is read through its address, so it has to
// live only for the duration of the call.
template <typename Factory>
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, const D2D1_FACTORY_OPTIONS& options, Factory** factory) {
  return D2D1CreateFactory(factoryType, uuid_of<Factory>(), &options, reinterpret_cast<void**>(factory));
}
