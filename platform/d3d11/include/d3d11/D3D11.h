/*
 * Declares the constants, descriptor structs and pure virtual interfaces through which a caller
 * creates GPU objects and submits work. Control starts at D3D11CreateDevice, which hands out the
 * device and, if asked, its immediate context. The device turns filled descriptors into resources,
 * views, shaders and state objects; a context binds these to pipeline stages, and a draw then uses
 * whatever is bound at that moment. A deferred context records into a command list that another
 * context replays. The interfaces hold no data, but the order of their virtual methods fixes the
 * vtable, so the device and its callers must be built from the same declarations.
 */
#pragma once
// Direct3D 11 at feature level 11.0 as the renderer uses it, served by the
// software device of this platform.
#include <cfloat>
#include "d3d11/Dxgi.h"

enum D3D_DRIVER_TYPE : UINT {
  D3D_DRIVER_TYPE_UNKNOWN = 0,
  D3D_DRIVER_TYPE_HARDWARE = 1,
  D3D_DRIVER_TYPE_REFERENCE = 2,
  D3D_DRIVER_TYPE_NULL = 3,
  D3D_DRIVER_TYPE_SOFTWARE = 4,
  D3D_DRIVER_TYPE_WARP = 5,
};

// The top hex digit is the major version and the next one the minor, so 0xB100 reads as 11.1.
// Levels therefore compare in order as plain numbers: 0xA100 < 0xB000.
enum D3D_FEATURE_LEVEL : UINT {
  D3D_FEATURE_LEVEL_9_1 = 0x9100,
  D3D_FEATURE_LEVEL_9_2 = 0x9200,
  D3D_FEATURE_LEVEL_9_3 = 0x9300,
  D3D_FEATURE_LEVEL_10_0 = 0xA000,
  D3D_FEATURE_LEVEL_10_1 = 0xA100,
  D3D_FEATURE_LEVEL_11_0 = 0xB000,
  D3D_FEATURE_LEVEL_11_1 = 0xB100,
};

// Passed by the caller as sdkVersion, so the device can tell which header the caller was built
// with.
constexpr UINT D3D11_SDK_VERSION = 7;

// These are single bits to be ORed into the flags argument of D3D11CreateDevice, and
// GetCreationFlags reports them back.
constexpr UINT D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1;
constexpr UINT D3D11_CREATE_DEVICE_DEBUG = 0x2;
constexpr UINT D3D11_CREATE_DEVICE_SWITCH_TO_REF = 0x4;
constexpr UINT D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8;
constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;

// Pipeline limits.
constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
// The slot counts are per shader stage. Valid slots run from 0 to count - 1, and a Set or Get call
// needs startSlot + count to stay within the limit.
constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
// The last valid vertex buffer slot is 31. The fuzz target takes InputSlot modulo 34, so it also
// tries 32 and 33, just past this limit.
constexpr UINT D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32;
constexpr UINT D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT = 32;
// Must agree with the length of the RenderTarget array in D3D11_BLEND_DESC, which is written there
// as a plain 8.
constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;
constexpr UINT D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16;
// Counted in elements of four 32-bit values, not in bytes: 4096 x 16 bytes makes 65536 bytes
// visible to a shader.
constexpr UINT D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT = 4096;
constexpr UINT D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION = 16384;
constexpr UINT D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION = 2048;
constexpr UINT D3D11_MAX_MULTISAMPLE_SAMPLE_COUNT = 32;
// One bit per sample. With all 32 bits set, no sample is masked out, even at the maximum sample
// count of 32.
constexpr UINT D3D11_DEFAULT_SAMPLE_MASK = 0xFFFFFFFF;
// Used as AlignedByteOffset to place an element straight after the previous one in its slot. It is
// the largest UINT, so it can't be mistaken for a real offset.
constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFF;
// As MaxLOD in a sampler this leaves the mip chain without an upper clamp.
constexpr FLOAT D3D11_FLOAT32_MAX = FLT_MAX;
constexpr FLOAT D3D11_MIP_LOD_BIAS_MIN = -16.0f;
constexpr FLOAT D3D11_MIP_LOD_BIAS_MAX = 15.99f;
constexpr UINT D3D11_MAX_MAXANISOTROPY = 16;

// The usage decides who may touch the memory. IMMUTABLE needs its contents at creation, DYNAMIC is
// rewritten by the CPU through Map, and STAGING serves copies and CPU access but can't be bound to
// the pipeline.
enum D3D11_USAGE : UINT {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

// Separate bits, so that one resource can serve several uses: 0x20 | 0x8 = 0x28 is a render target
// that shaders can read later. ORing unscoped enumerators yields an integer, which is why the
// descriptors hold the result in a UINT field.
enum D3D11_BIND_FLAG : UINT {
  D3D11_BIND_VERTEX_BUFFER = 0x1,
  D3D11_BIND_INDEX_BUFFER = 0x2,
  D3D11_BIND_CONSTANT_BUFFER = 0x4,
  D3D11_BIND_SHADER_RESOURCE = 0x8,
  D3D11_BIND_STREAM_OUTPUT = 0x10,
  D3D11_BIND_RENDER_TARGET = 0x20,
  D3D11_BIND_DEPTH_STENCIL = 0x40,
  D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

// These apply to CPU access through Map and must fit the usage: a DYNAMIC resource takes WRITE
// alone, while a STAGING one may take READ, WRITE or both.
enum D3D11_CPU_ACCESS_FLAG : UINT {
  D3D11_CPU_ACCESS_WRITE = 0x10000,
  D3D11_CPU_ACCESS_READ = 0x20000,
};

// TEXTURECUBE needs an ArraySize that is a multiple of 6, one slice for each face. GENERATE_MIPS
// is required before GenerateMips can work on a texture.
enum D3D11_RESOURCE_MISC_FLAG : UINT {
  D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
  D3D11_RESOURCE_MISC_SHARED = 0x2,
  D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
  D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20,
  D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40,
};

enum D3D11_RESOURCE_DIMENSION : UINT {
  D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
  D3D11_RESOURCE_DIMENSION_BUFFER = 1,
  D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
  D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
  D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// StructureByteStride matters for buffers with the BUFFER_STRUCTURED flag, where it gives the size
// of one element in bytes.
struct D3D11_BUFFER_DESC {
  UINT ByteWidth;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
  UINT StructureByteStride;
};

// MipLevels and ArraySize together set the number of subresources. A 256 x 64 texture with a full
// chain has 9 levels (256 halves to 1 in eight steps), so with 3 slices it has 27 subresources.
struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  UINT MipLevels;  // 0: the full chain down to 1 x 1
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};

// SysMemPitch is the distance in bytes between the starts of two rows, which may exceed the row's
// own size. It has no meaning for a buffer, and the slice pitch matters for 3D textures.
struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  UINT SysMemPitch;
  UINT SysMemSlicePitch;
};

// Step from row to row by RowPitch, not by width times pixel size, since rows may be padded. The
// pointer must not be used after Unmap.
struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  UINT RowPitch;
  UINT DepthPitch;
};

// The first three values behave like bits (READ | WRITE = 3), but 4 and 5 are modes of their own:
// WRITE_NO_OVERWRITE is not WRITE_DISCARD plus READ. Compare the whole value instead of testing
// bits. DISCARD gives up the old contents, while NO_OVERWRITE promises not to touch data that
// pending draws still read.
enum D3D11_MAP : UINT {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
  D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};
// Belongs in mapFlags, not in mapType. It asks Map to return an error instead of waiting while the
// resource is still in use.
constexpr UINT D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000;

// right, bottom and back are exclusive. A 16 x 16 block at x = 32, y = 0 of a 2D texture is left
// 32, right 48, top 0, bottom 16, front 0, back 1; leaving back at 0 makes the box empty. For
// buffers left and right count bytes.
struct D3D11_BOX {
  UINT left;
  UINT top;
  UINT front;
  UINT right;
  UINT bottom;
  UINT back;
};

// Views.
enum D3D11_RTV_DIMENSION : UINT {
  D3D11_RTV_DIMENSION_UNKNOWN = 0,
  D3D11_RTV_DIMENSION_BUFFER = 1,
  D3D11_RTV_DIMENSION_TEXTURE1D = 2,
  D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
  D3D11_RTV_DIMENSION_TEXTURE2D = 4,
  D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
  D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
  D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
  D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};

// Numbered differently from the render target dimensions because there is no buffer entry:
// TEXTURE2D is 3 here but 4 there. Values must not be cast from one view kind to another.
enum D3D11_DSV_DIMENSION : UINT {
  D3D11_DSV_DIMENSION_UNKNOWN = 0,
  D3D11_DSV_DIMENSION_TEXTURE1D = 1,
  D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
  D3D11_DSV_DIMENSION_TEXTURE2D = 3,
  D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
  D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
  D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

// Matches the render target numbering up to TEXTURE3D = 8 and goes on with cube maps and raw
// buffers, which exist for shader reads alone.
enum D3D11_SRV_DIMENSION : UINT {
  D3D11_SRV_DIMENSION_UNKNOWN = 0,
  D3D11_SRV_DIMENSION_BUFFER = 1,
  D3D11_SRV_DIMENSION_TEXTURE1D = 2,
  D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
  D3D11_SRV_DIMENSION_TEXTURE2D = 4,
  D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
  D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
  D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
  D3D11_SRV_DIMENSION_TEXTURE3D = 8,
  D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
  D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
  D3D11_SRV_DIMENSION_BUFFEREX = 11,
};

struct D3D11_BUFFER_RTV {
  UINT FirstElement;
  UINT NumElements;
};
// A render target view covers a single mip level, so there is a MipSlice and no level count.
struct D3D11_TEX2D_RTV {
  UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_RTV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};
// A multisampled texture has one mip level, so there is nothing to select. The field just keeps
// the struct from being empty.
struct D3D11_TEX2DMS_RTV {
  UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_RTV {
  UINT FirstArraySlice;
  UINT ArraySize;
};

// ViewDimension tells which union member is in use, so set both together. Reading a member that
// doesn't match gives meaningless numbers, as the members share storage: FirstElement of Buffer
// overlays MipSlice of Texture2D.
struct D3D11_RENDER_TARGET_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_RTV_DIMENSION ViewDimension;
  union {
    D3D11_BUFFER_RTV Buffer;
    D3D11_TEX2D_RTV Texture2D;
    D3D11_TEX2D_ARRAY_RTV Texture2DArray;
    D3D11_TEX2DMS_RTV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_RTV Texture2DMSArray;
  };
};

// With the read-only bits set, depth or stencil can be tested while a shader resource view of the
// same texture is bound. Without them the view counts as a write, which conflicts with reading.
constexpr UINT D3D11_DSV_READ_ONLY_DEPTH = 0x1;
constexpr UINT D3D11_DSV_READ_ONLY_STENCIL = 0x2;

struct D3D11_TEX2D_DSV {
  UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_DSV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEX2DMS_DSV {
  UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_DSV {
  UINT FirstArraySlice;
  UINT ArraySize;
};

// Flags sits outside the union because the read-only bits apply whatever the ViewDimension. A
// zeroed value means depth and stencil are both writable.
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_DSV_DIMENSION ViewDimension;
  UINT Flags;
  union {
    D3D11_TEX2D_DSV Texture2D;
    D3D11_TEX2D_ARRAY_DSV Texture2DArray;
    D3D11_TEX2DMS_DSV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_DSV Texture2DMSArray;
  };
};

struct D3D11_BUFFER_SRV {
  UINT FirstElement;
  UINT NumElements;
};
struct D3D11_TEX2D_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;  // (UINT)-1: every level from MostDetailedMip down
};
// Shows MipLevels levels from MostDetailedMip on, for ArraySize slices from FirstArraySlice on.
// With 1, 3, 2, 4 a shader sees mips 1 to 3 of slices 2 to 5, and its own mip 0 is the texture's
// mip 1.
struct D3D11_TEX2D_ARRAY_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEX2DMS_SRV {
  UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_SRV {
  UINT FirstArraySlice;
  UINT ArraySize;
};
struct D3D11_TEXCUBE_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};

// ViewDimension selects the union member, as in the other view descriptors. The 1D, 3D, cube array
// and BUFFEREX dimensions have an enumerator but no member here.
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_SRV_DIMENSION ViewDimension;
  union {
    D3D11_BUFFER_SRV Buffer;
    D3D11_TEX2D_SRV Texture2D;
    D3D11_TEX2D_ARRAY_SRV Texture2DArray;
    D3D11_TEX2DMS_SRV Texture2DMS;
    D3D11_TEX2DMS_ARRAY_SRV Texture2DMSArray;
    D3D11_TEXCUBE_SRV TextureCube;
  };
};

// Fixed-function state.
enum D3D11_BLEND : UINT {
  // Numbering starts at 1, so a zeroed descriptor holds no valid factor, and 12 and 13 are
  // unassigned. Usual transparency is SRC_ALPHA with INV_SRC_ALPHA under ADD: source 1.0 at alpha
  // 0.25 over 0.2 gives 0.25 x 1.0 + 0.75 x 0.2 = 0.4. The SRC1 factors take a second colour
  // output of the pixel shader.
  D3D11_BLEND_ZERO = 1,
  D3D11_BLEND_ONE = 2,
  D3D11_BLEND_SRC_COLOR = 3,
  D3D11_BLEND_INV_SRC_COLOR = 4,
  D3D11_BLEND_SRC_ALPHA = 5,
  D3D11_BLEND_INV_SRC_ALPHA = 6,
  D3D11_BLEND_DEST_ALPHA = 7,
  D3D11_BLEND_INV_DEST_ALPHA = 8,
  D3D11_BLEND_DEST_COLOR = 9,
  D3D11_BLEND_INV_DEST_COLOR = 10,
  D3D11_BLEND_SRC_ALPHA_SAT = 11,
  D3D11_BLEND_BLEND_FACTOR = 14,
  D3D11_BLEND_INV_BLEND_FACTOR = 15,
  D3D11_BLEND_SRC1_COLOR = 16,
  D3D11_BLEND_INV_SRC1_COLOR = 17,
  D3D11_BLEND_SRC1_ALPHA = 18,
  D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

// SUBTRACT is source minus destination and REV_SUBTRACT the reverse. MIN and MAX compare the raw
// values and ignore the blend factors.
enum D3D11_BLEND_OP : UINT {
  D3D11_BLEND_OP_ADD = 1,
  D3D11_BLEND_OP_SUBTRACT = 2,
  D3D11_BLEND_OP_REV_SUBTRACT = 3,
  D3D11_BLEND_OP_MIN = 4,
  D3D11_BLEND_OP_MAX = 5,
};

// ALL is the OR of the four channel bits, 1 + 2 + 4 + 8 = 15, and fits the UINT8 mask in the blend
// descriptor. A mask of 0 writes no colour.
enum D3D11_COLOR_WRITE_ENABLE : UINT {
  D3D11_COLOR_WRITE_ENABLE_RED = 1,
  D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
  D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
  D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
  D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

// Colour and alpha are blended separately, so the Alpha fields must be filled too. The _COLOR
// factors are not valid in them. The write mask applies even when BlendEnable is false.
struct D3D11_RENDER_TARGET_BLEND_DESC {
  BOOL BlendEnable;
  D3D11_BLEND SrcBlend;
  D3D11_BLEND DestBlend;
  D3D11_BLEND_OP BlendOp;
  D3D11_BLEND SrcBlendAlpha;
  D3D11_BLEND DestBlendAlpha;
  D3D11_BLEND_OP BlendOpAlpha;
  UINT8 RenderTargetWriteMask;
};

// With IndependentBlendEnable false, RenderTarget[0] governs every target and the other seven
// entries are ignored.
struct D3D11_BLEND_DESC {
  BOOL AlphaToCoverageEnable;
  BOOL IndependentBlendEnable;
  D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

// The new value is on the left: LESS passes when the incoming depth is smaller than the stored
// one. Less 1 the value is a bit set of less (1), equal (2) and greater (4): LESS_EQUAL is 4 - 1 =
// 3 = 1 | 2, and ALWAYS is 8 - 1 = 7. Zero is not a valid function.
enum D3D11_COMPARISON_FUNC : UINT {
  D3D11_COMPARISON_NEVER = 1,
  D3D11_COMPARISON_LESS = 2,
  D3D11_COMPARISON_EQUAL = 3,
  D3D11_COMPARISON_LESS_EQUAL = 4,
  D3D11_COMPARISON_GREATER = 5,
  D3D11_COMPARISON_NOT_EQUAL = 6,
  D3D11_COMPARISON_GREATER_EQUAL = 7,
  D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_DEPTH_WRITE_MASK : UINT {
  D3D11_DEPTH_WRITE_MASK_ZERO = 0,
  D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The _SAT forms stop at the ends and the plain ones wrap: from 255, INCR_SAT stays at 255 while
// INCR gives 0. REPLACE stores the reference value set with OMSetDepthStencilState.
enum D3D11_STENCIL_OP : UINT {
  D3D11_STENCIL_OP_KEEP = 1,
  D3D11_STENCIL_OP_ZERO = 2,
  D3D11_STENCIL_OP_REPLACE = 3,
  D3D11_STENCIL_OP_INCR_SAT = 4,
  D3D11_STENCIL_OP_DECR_SAT = 5,
  D3D11_STENCIL_OP_INVERT = 6,
  D3D11_STENCIL_OP_INCR = 7,
  D3D11_STENCIL_OP_DECR = 8,
};

// One of the three operations runs per sample: StencilFailOp if the stencil test fails,
// StencilDepthFailOp if it passes but depth fails, and StencilPassOp if both pass.
struct D3D11_DEPTH_STENCILOP_DESC {
  D3D11_STENCIL_OP StencilFailOp;
  D3D11_STENCIL_OP StencilDepthFailOp;
  D3D11_STENCIL_OP StencilPassOp;
  D3D11_COMPARISON_FUNC StencilFunc;
};

// The read mask is applied to both the reference and the stored value before they are compared;
// the write mask limits which bits change. Both masks are shared by the two faces, which differ in
// their operations and function alone.
struct D3D11_DEPTH_STENCIL_DESC {
  BOOL DepthEnable;
  D3D11_DEPTH_WRITE_MASK DepthWriteMask;
  D3D11_COMPARISON_FUNC DepthFunc;
  BOOL StencilEnable;
  UINT8 StencilReadMask;
  UINT8 StencilWriteMask;
  D3D11_DEPTH_STENCILOP_DESC FrontFace;
  D3D11_DEPTH_STENCILOP_DESC BackFace;
};

enum D3D11_FILL_MODE : UINT {
  D3D11_FILL_WIREFRAME = 2,
  D3D11_FILL_SOLID = 3,
};

enum D3D11_CULL_MODE : UINT {
  D3D11_CULL_NONE = 1,
  D3D11_CULL_FRONT = 2,
  D3D11_CULL_BACK = 3,
};

// With FrontCounterClockwise false, triangles wound clockwise on screen are front faces, and
// CullMode is judged by that. DepthBias is an integer count of smallest depth steps, whereas
// SlopeScaledDepthBias is multiplied by the triangle's depth slope.
struct D3D11_RASTERIZER_DESC {
  D3D11_FILL_MODE FillMode;
  D3D11_CULL_MODE CullMode;
  BOOL FrontCounterClockwise;
  INT DepthBias;
  FLOAT DepthBiasClamp;
  FLOAT SlopeScaledDepthBias;
  BOOL DepthClipEnable;
  BOOL ScissorEnable;
  BOOL MultisampleEnable;
  BOOL AntialiasedLineEnable;
};

// Built from bits: 0x1 linear between mips, 0x4 linear magnification, 0x10 linear minification,
// 0x40 anisotropic, 0x80 comparison. So 0x15 is linear throughout, 0x95 is the same with
// comparison, and 0xD5 = 0x80 | 0x55.
enum D3D11_FILTER : UINT {
  D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
  D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
  D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
  D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
  D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
  D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
  D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
  D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
  D3D11_FILTER_ANISOTROPIC = 0x55,
  D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
  D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR = 0x81,
  D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x84,
  D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR = 0x85,
  D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT = 0x90,
  D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x91,
  D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
  D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
  D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xD5,
};

// For a coordinate of 1.25, WRAP samples at 0.25, MIRROR at 0.75, CLAMP at the edge, and BORDER
// returns BorderColor. MIRROR_ONCE mirrors about 0 and then clamps.
enum D3D11_TEXTURE_ADDRESS_MODE : UINT {
  D3D11_TEXTURE_ADDRESS_WRAP = 1,
  D3D11_TEXTURE_ADDRESS_MIRROR = 2,
  D3D11_TEXTURE_ADDRESS_CLAMP = 3,
  D3D11_TEXTURE_ADDRESS_BORDER = 4,
  D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

// Some fields count only with certain filters: MaxAnisotropy with the anisotropic ones,
// ComparisonFunc with the comparison ones. BorderColor is used when an address mode is BORDER.
struct D3D11_SAMPLER_DESC {
  D3D11_FILTER Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU;
  D3D11_TEXTURE_ADDRESS_MODE AddressV;
  D3D11_TEXTURE_ADDRESS_MODE AddressW;
  FLOAT MipLODBias;
  UINT MaxAnisotropy;
  D3D11_COMPARISON_FUNC ComparisonFunc;
  FLOAT BorderColor[4];
  FLOAT MinLOD;
  FLOAT MaxLOD;
};

// Input assembly.
enum D3D11_INPUT_CLASSIFICATION : UINT {
  // The fixed underlying type lets the enum hold any UINT, so the fuzz target may cast 2, which
  // names no class, and pass it in as bad input.
  D3D11_INPUT_PER_VERTEX_DATA = 0,
  D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

// SemanticName and SemanticIndex are matched against the vertex shader's input signature, so
// TEXCOORD with index 1 feeds TEXCOORD1. InstanceDataStepRate is the number of instances drawn
// before the element advances, and must be 0 for per-vertex data.
struct D3D11_INPUT_ELEMENT_DESC {
  LPCSTR SemanticName;
  UINT SemanticIndex;
  DXGI_FORMAT Format;
  UINT InputSlot;
  UINT AlignedByteOffset;
  D3D11_INPUT_CLASSIFICATION InputSlotClass;
  UINT InstanceDataStepRate;
};

enum D3D11_PRIMITIVE_TOPOLOGY : UINT {
  D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
  D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
  D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
  D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
  D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ = 10,
  D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ = 11,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ = 12,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ = 13,
  // Patch lists are numbered 32 plus the control point count, so 1 gives 33 and 32 gives 64. The
  // sizes between have no name here: a three-point patch is the value 35, reached by a cast.
  D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST = 33,
  D3D11_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST = 64,
};

// Position and size are in pixels and may be fractional. MinDepth and MaxDepth lie between 0 and
// 1, so a zeroed viewport has no area and flattens depth to 0.
struct D3D11_VIEWPORT {
  FLOAT TopLeftX;
  FLOAT TopLeftY;
  FLOAT Width;
  FLOAT Height;
  FLOAT MinDepth;
  FLOAT MaxDepth;
};

enum D3D11_CLEAR_FLAG : UINT {
  D3D11_CLEAR_DEPTH = 0x1,
  D3D11_CLEAR_STENCIL = 0x2,
};

enum D3D11_DEVICE_CONTEXT_TYPE : UINT {
  D3D11_DEVICE_CONTEXT_IMMEDIATE = 0,
  D3D11_DEVICE_CONTEXT_DEFERRED = 1,
};

// Mips of one slice lie next to each other: mip 2 of slice 3 in a texture with 9 levels is 2 + 3 x
// 9 = 29. Pass the real level count from GetDesc; the 0 that asks for a full chain would drop the
// slice from the result.
inline constexpr UINT D3D11CalcSubresource(UINT mipSlice, UINT arraySlice, UINT mipLevels) {
  return mipSlice + arraySlice * mipLevels;
}

// Declared early because GetDevice below names the device, while the device's own definition needs
// all the object types that follow.
struct ID3D11Device;

// Common base of what a device creates. By COM convention, GetDevice and the other getters that
// return interfaces hand over a reference that the caller must release.
struct ID3D11DeviceChild : IUnknown {
  virtual void GetDevice(ID3D11Device** device) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11DeviceChild, "DAA602DA-AAEC-4FCC-B808-B79A756CAAEC");

// Lets calls such as Map and CopyResource take buffers and textures alike; GetType tells which
// interface to query for before asking for a descriptor.
struct ID3D11Resource : ID3D11DeviceChild {
  virtual void GetType(D3D11_RESOURCE_DIMENSION* dimension) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11Resource, "27C2CEC4-0B86-4252-B18F-3D4F9F105F6F");

struct ID3D11Buffer : ID3D11Resource {
  virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11Buffer, "5F166BAC-D3C1-48D9-87EF-F14E4CF3DCC9");

// Also answers QueryInterface for IDXGISurface when it has one subresource.
struct ID3D11Texture2D : ID3D11Resource {
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11Texture2D, "3C0EE584-28B4-43E2-99B7-2E7516E07E99");

struct ID3D11View : ID3D11DeviceChild {
  virtual void GetResource(ID3D11Resource** resource) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11View, "B76952B6-827B-4F65-BD6E-5AAFFCBD4925");

struct ID3D11RenderTargetView : ID3D11View {
  virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11RenderTargetView, "2E54E2BF-CEF3-4992-9737-8C7DE8E9509F");

struct ID3D11DepthStencilView : ID3D11View {
  virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11DepthStencilView, "1601F1F4-46D8-42DA-B0C2-6BCA07FF6808");

struct ID3D11ShaderResourceView : ID3D11View {
  virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11ShaderResourceView, "AC27D2FB-A39B-45EA-8674-79E8796CDC5E");

struct ID3D11BlendState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_BLEND_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11BlendState, "0013F8D5-69AA-4C7E-B50D-3E5E83F8E4E6");

struct ID3D11DepthStencilState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11DepthStencilState, "DD948608-D178-4A27-8F45-A06C48B5C1CB");

struct ID3D11RasterizerState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_RASTERIZER_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11RasterizerState, "473A8BD6-7996-4895-95D2-8FB552905158");

struct ID3D11SamplerState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_SAMPLER_DESC* desc) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11SamplerState, "A031988D-E52B-4763-A4AD-C44800FFAC9C");

// The six shader interfaces add no methods. They are separate types so that the compiler rejects
// binding a shader to the wrong stage.
struct ID3D11VertexShader : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11VertexShader, "A09A7330-30F4-40F9-9E12-4EB601D5051F");
struct ID3D11HullShader : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11HullShader, "0063C71A-1F3D-40EE-97C2-4E73586BA53E");
struct ID3D11DomainShader : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11DomainShader, "FD925088-962B-4762-9C63-D26F1084A37E");
struct ID3D11GeometryShader : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11GeometryShader, "DEE92969-13E9-4EFA-A155-BDE597DBDE82");
struct ID3D11PixelShader : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11PixelShader, "82093F43-6081-461A-9B9A-876E494DBB3C");
struct ID3D11ComputeShader : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11ComputeShader, "096A83BF-5184-4DEF-BF92-313AB3C152EB");
struct ID3D11InputLayout : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11InputLayout, "CD2E1E6E-DAD8-41F4-AB7F-28D7C9FEAD88");

// Dynamic shader linkage is not offered: these exist for the call signatures,
// and only null or a count of 0 is accepted for them.
struct ID3D11ClassLinkage : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11ClassLinkage, "3EA17721-534C-4FA3-98D0-71174C27AC2F");
struct ID3D11ClassInstance : ID3D11DeviceChild {};
QUORVEL_INTERFACE_ID(ID3D11ClassInstance, "13C5BB2E-CF3F-4CF7-AA49-6B4311F79570");

// Filled by FinishCommandList on a deferred context and replayed with ExecuteCommandList on the
// immediate one.
struct ID3D11CommandList : ID3D11DeviceChild {
  virtual UINT GetContextFlags() = 0;
};
QUORVEL_INTERFACE_ID(ID3D11CommandList, "E61A7EA8-E299-46C0-A110-48E0823C9124");

// One per shader stage: Set/Get of the shader, constant buffers, shader
// resources and samplers.
#define QUORVEL_D3D11_STAGE_METHODS(P, ShaderType)                                                                   \
  virtual void P##SetShader(ShaderType* shader, ID3D11ClassInstance* const* classInstances, UINT instanceCount) = 0; \
  virtual void P##GetShader(ShaderType** shader, ID3D11ClassInstance** classInstances, UINT* instanceCount) = 0;     \
  virtual void P##SetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;                  \
  virtual void P##GetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer** buffers) = 0;                        \
  virtual void P##SetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) = 0;        \
  virtual void P##GetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView** views) = 0;              \
  virtual void P##SetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;                  \
  virtual void P##GetSamplers(UINT startSlot, UINT count, ID3D11SamplerState** samplers) = 0;

struct ID3D11DeviceContext : ID3D11DeviceChild {
  // Each line expands to eight methods with the stage prefix pasted on, as in VSSetShader. The
  // macro ends in a semicolon, so none follows here. Reordering the lines would move vtable slots.
  QUORVEL_D3D11_STAGE_METHODS(VS, ID3D11VertexShader)
  QUORVEL_D3D11_STAGE_METHODS(HS, ID3D11HullShader)
  QUORVEL_D3D11_STAGE_METHODS(DS, ID3D11DomainShader)
  QUORVEL_D3D11_STAGE_METHODS(GS, ID3D11GeometryShader)
  QUORVEL_D3D11_STAGE_METHODS(PS, ID3D11PixelShader)
  QUORVEL_D3D11_STAGE_METHODS(CS, ID3D11ComputeShader)

  virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
  virtual void IAGetInputLayout(ID3D11InputLayout** layout) = 0;
  virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
  virtual void IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology) = 0;
  // buffers, strides and offsets are parallel arrays of count entries; entry i applies to slot
  // startSlot + i.
  virtual void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                  const UINT* offsets) = 0;
  virtual void IAGetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer** buffers, UINT* strides, UINT* offsets) = 0;
  // The format gives the index width, 16 or 32 bits, and offset is in bytes from the start of the
  // buffer.
  virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
  virtual void IAGetIndexBuffer(ID3D11Buffer** buffer, DXGI_FORMAT* format, UINT* offset) = 0;

  virtual void RSSetState(ID3D11RasterizerState* state) = 0;
  virtual void RSGetState(ID3D11RasterizerState** state) = 0;
  // Replaces the whole set: viewports bound earlier beyond count are dropped.
  virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
  // With viewports null, *count receives the number bound.
  virtual void RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) = 0;

  // Replaces every colour target and the depth view together. Slots from count on become unbound,
  // and a null depthStencil unbinds depth.
  virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                  ID3D11DepthStencilView* depthStencil) = 0;
  virtual void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views,
                                  ID3D11DepthStencilView** depthStencil) = 0;
  // blendFactor null means (1, 1, 1, 1).
  virtual void OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4], UINT sampleMask) = 0;
  // The [4] is no more than a hint, as the parameter is a pointer; the caller must supply room for
  // four floats.
  virtual void OMGetBlendState(ID3D11BlendState** state, FLOAT blendFactor[4], UINT* sampleMask) = 0;
  virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) = 0;
  virtual void OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* stencilRef) = 0;

  virtual void Draw(UINT vertexCount, UINT startVertex) = 0;
  // baseVertex is added to each index after it is read and may be negative: index 5 with base 100
  // fetches vertex 105.
  virtual void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) = 0;
  virtual void DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) = 0;
  virtual void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex,
                                    UINT startInstance) = 0;

  virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) = 0;
  // clearFlags picks depth, stencil or both, and the value for the part not picked is ignored.
  virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags, FLOAT depth, UINT8 stencil) = 0;

  // Takes an index as computed by D3D11CalcSubresource. Check the result before using mapped, and
  // pair each success with one Unmap of the same subresource.
  virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT mapFlags,
                      D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
  virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
  // The destination comes first here and in the region copy. Both resources must have the same
  // type and dimensions.
  virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
  // x, y and z place the upper left front corner in the destination. A null sourceBox copies the
  // whole source subresource.
  virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                     ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* sourceBox) = 0;
  virtual void UpdateSubresource(ID3D11Resource* destination, UINT destinationSubresource,
                                 const D3D11_BOX* destinationBox, const void* source, UINT sourceRowPitch,
                                 UINT sourceDepthPitch) = 0;
  virtual void GenerateMips(ID3D11ShaderResourceView* view) = 0;

  virtual void ClearState() = 0;
  virtual void Flush() = 0;
  virtual D3D11_DEVICE_CONTEXT_TYPE GetType() = 0;
  virtual UINT GetContextFlags() = 0;
  // Meant for a deferred context. Passing FALSE leaves that context with its state cleared, so
  // everything must be bound again before more recording.
  virtual HRESULT FinishCommandList(BOOL restoreDeferredContextState, ID3D11CommandList** commandList) = 0;
  virtual void ExecuteCommandList(ID3D11CommandList* commandList, BOOL restoreContextState) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11DeviceContext, "D123E9AB-1663-4C42-B804-0A586CC80EF3");

#undef QUORVEL_D3D11_STAGE_METHODS

// Answers QueryInterface for IDXGIDevice too.
struct ID3D11Device : IUnknown {
  virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                               ID3D11Buffer** buffer) = 0;
  // initialData: MipLevels x ArraySize entries, mips of slice 0 first.
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                  ID3D11Texture2D** texture) = 0;
  // In the three view calls a null desc asks for a view of the whole resource in its own format,
  // which a typeless format can't provide.
  virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                           ID3D11ShaderResourceView** view) = 0;
  virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                         ID3D11RenderTargetView** view) = 0;
  virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                         ID3D11DepthStencilView** view) = 0;
  // The elements are checked against the input signature in shaderBytecode. The fuzz target holds
  // this call to two rules: it fails unless the code is a valid vertex shader, and layout is set
  // exactly when it succeeds. A count of 0 goes with null elements there.
  virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT elementCount,
                                    const void* shaderBytecode, SIZE_T bytecodeLength, ID3D11InputLayout** layout) = 0;
  // The fuzz target gives the same bytes to all six shader calls and expects success from just the
  // one whose stage matches a well-formed file.
  virtual HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                     ID3D11VertexShader** shader) = 0;
  virtual HRESULT CreateGeometryShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                       ID3D11GeometryShader** shader) = 0;
  virtual HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                    ID3D11PixelShader** shader) = 0;
  virtual HRESULT CreateHullShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                   ID3D11HullShader** shader) = 0;
  virtual HRESULT CreateDomainShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                     ID3D11DomainShader** shader) = 0;
  virtual HRESULT CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                      ID3D11ComputeShader** shader) = 0;
  virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
  virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) = 0;
  virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) = 0;
  virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) = 0;
  virtual HRESULT CreateDeferredContext(UINT contextFlags, ID3D11DeviceContext** context) = 0;
  // Success alone doesn't mean support: a qualityLevels of 0 says the format can't be used with
  // that sample count.
  virtual HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* qualityLevels) = 0;
  virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
  virtual UINT GetCreationFlags() = 0;
  // Returns S_OK while the device is still usable, and otherwise the error that explains its loss.
  virtual HRESULT GetDeviceRemovedReason() = 0;
  virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
};
QUORVEL_INTERFACE_ID(ID3D11Device, "5987A1B9-1B68-4CEA-9960-3E9121441D24");

// adapter null: driverType picks the first adapter (hardware or WARP); with an
// adapter the driver type must be D3D_DRIVER_TYPE_UNKNOWN.
extern "C" D3D11_API HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                               UINT flags, const D3D_FEATURE_LEVEL* featureLevels,
                                               UINT featureLevelCount, UINT sdkVersion, ID3D11Device** device,
                                               D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext);
