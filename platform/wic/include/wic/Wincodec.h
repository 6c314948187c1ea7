#pragma once
// The Windows Imaging Component as the engine uses it: an imaging factory
// (created with CoCreateInstance) that opens PNG and JPEG files as decoders,
// their frames, and a format converter to 32-bit BGRA.
//
// Frames give their pixels in one of three formats: 8bppGray (grey images
// without alpha), 24bppBGR (colour without alpha) or 32bppBGRA (anything
// with alpha, from a palette's tRNS too). 16-bit samples are scaled to 8
// bits with rounding. Alpha is straight, as in the files.
#include "win32/Com.h"
#include "win32/Files.h"
#include "win32/Unknown.h"

using WICPixelFormatGUID = GUID;
using REFWICPixelFormatGUID = const GUID&;

struct WICRect {
  INT X;
  INT Y;
  INT Width;
  INT Height;
};

enum WICDecodeOptions : DWORD {
  WICDecodeMetadataCacheOnDemand = 0x0,
  WICDecodeMetadataCacheOnLoad = 0x1,
};

enum WICBitmapDitherType : DWORD {
  WICBitmapDitherTypeNone = 0x0,
  WICBitmapDitherTypeSolid = 0x0,
  WICBitmapDitherTypeOrdered4x4 = 0x1,
  WICBitmapDitherTypeOrdered8x8 = 0x2,
  WICBitmapDitherTypeOrdered16x16 = 0x3,
  WICBitmapDitherTypeSpiral4x4 = 0x4,
  WICBitmapDitherTypeSpiral8x8 = 0x5,
  WICBitmapDitherTypeDualSpiral4x4 = 0x6,
  WICBitmapDitherTypeDualSpiral8x8 = 0x7,
  WICBitmapDitherTypeErrorDiffusion = 0x8,
};

enum WICBitmapPaletteType : DWORD {
  WICBitmapPaletteTypeCustom = 0x0,
  WICBitmapPaletteTypeMedianCut = 0x1,
  WICBitmapPaletteTypeFixedBW = 0x2,
  WICBitmapPaletteTypeFixedHalftone8 = 0x3,
  WICBitmapPaletteTypeFixedHalftone27 = 0x4,
  WICBitmapPaletteTypeFixedHalftone64 = 0x5,
  WICBitmapPaletteTypeFixedHalftone125 = 0x6,
  WICBitmapPaletteTypeFixedHalftone216 = 0x7,
  WICBitmapPaletteTypeFixedWebPalette = 0x7,
  WICBitmapPaletteTypeFixedHalftone252 = 0x8,
  WICBitmapPaletteTypeFixedHalftone256 = 0x9,
  WICBitmapPaletteTypeFixedGray4 = 0xA,
  WICBitmapPaletteTypeFixedGray16 = 0xB,
  WICBitmapPaletteTypeFixedGray256 = 0xC,
};


constexpr HRESULT WINCODEC_ERR_WRONGSTATE = MakeHResult(0x88982F04u);
constexpr HRESULT WINCODEC_ERR_VALUEOUTOFRANGE = MakeHResult(0x88982F05u);
constexpr HRESULT WINCODEC_ERR_NOTINITIALIZED = MakeHResult(0x88982F0Cu);
constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = MakeHResult(0x88982F50u);
constexpr HRESULT WINCODEC_ERR_IMAGESIZEOUTOFRANGE = MakeHResult(0x88982F51u);
constexpr HRESULT WINCODEC_ERR_BADIMAGE = MakeHResult(0x88982F60u);
constexpr HRESULT WINCODEC_ERR_BADHEADER = MakeHResult(0x88982F61u);
constexpr HRESULT WINCODEC_ERR_FRAMEMISSING = MakeHResult(0x88982F62u);
constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT = MakeHResult(0x88982F80u);
constexpr HRESULT WINCODEC_ERR_INSUFFICIENTBUFFER = MakeHResult(0x88982F8Cu);
constexpr HRESULT WINCODEC_ERR_VALUEOVERFLOW = MakeHResult(0x80070216u);

constexpr CLSID CLSID_WICImagingFactory = MakeGuid("CACAF262-9370-4615-A13B-9F5539DA4C0A");
constexpr CLSID CLSID_WICImagingFactory2 = MakeGuid("317D06E8-5F24-433D-BDF7-79CE68D8ABC2");

constexpr GUID GUID_ContainerFormatPng = MakeGuid("1B7CFAF4-713F-473C-BBCD-6137425FAEAF");
constexpr GUID GUID_ContainerFormatJpeg = MakeGuid("19E4A5AA-5662-4FC5-A0C0-1758028E1057");

constexpr GUID GUID_WICPixelFormatDontCare = MakeGuid("6FDDC324-4E03-4BFE-B185-3D77768DC900");
constexpr GUID GUID_WICPixelFormat8bppGray = MakeGuid("6FDDC324-4E03-4BFE-B185-3D77768DC908");
constexpr GUID GUID_WICPixelFormat24bppBGR = MakeGuid("6FDDC324-4E03-4BFE-B185-3D77768DC90C");
constexpr GUID GUID_WICPixelFormat24bppRGB = MakeGuid("6FDDC324-4E03-4BFE-B185-3D77768DC90D");
constexpr GUID GUID_WICPixelFormat32bppBGR = MakeGuid("6FDDC324-4E03-4BFE-B185-3D77768DC90E");
constexpr GUID GUID_WICPixelFormat32bppBGRA = MakeGuid("6FDDC324-4E03-4BFE-B185-3D77768DC90F");
constexpr GUID GUID_WICPixelFormat32bppPBGRA = MakeGuid("6FDDC324-4E03-4BFE-B185-3D77768DC910");
constexpr GUID GUID_WICPixelFormat32bppRGBA = MakeGuid("F5C7AD2D-6A8D-43DD-A7A8-A29935261AE9");

// Sides above this are refused when a decoder opens the image, before any
// pixel memory is taken.
constexpr UINT kWicMaxImageSide = 16384;

// Palettes only matter for indexed destinations, which the converter does
// not offer; a palette handed to it is not looked at.
struct IWICPalette;

struct IWICBitmapSource : IUnknown {
  // E_INVALIDARG for a null out.
  virtual HRESULT GetSize(UINT* width, UINT* height) = 0;
  virtual HRESULT GetPixelFormat(WICPixelFormatGUID* format) = 0;
  // Dots per inch from the file; 96 when it says none.
  virtual HRESULT GetResolution(double* dpiX, double* dpiY) = 0;
  // Copies a rectangle (null: the whole image) row after row, stride bytes
  // apart. E_INVALIDARG for a null buffer, a rectangle outside the image or
  // a stride shorter than a row; WINCODEC_ERR_INSUFFICIENTBUFFER when the
  // buffer does not reach the end of the last row. An image that fails to
  // decode gives its error here.
  virtual HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) = 0;

 protected:
  ~IWICBitmapSource() = default;
};

struct IWICBitmapFrameDecode : IWICBitmapSource {
 protected:
  ~IWICBitmapFrameDecode() = default;
};

struct IWICFormatConverter : IWICBitmapSource {
  // Converts from the source's format to one of 32bppBGRA, 32bppPBGRA,
  // 32bppBGR, 32bppRGBA, 24bppBGR. WINCODEC_ERR_WRONGSTATE when already
  // initialised; WINCODEC_ERR_COMPONENTNOTFOUND for a conversion it does
  // not offer; E_INVALIDARG for a null source, an unknown dither or palette
  // type, or a threshold outside 0 to 100.
  virtual HRESULT Initialize(IWICBitmapSource* source, REFWICPixelFormatGUID destination, WICBitmapDitherType dither,
                             IWICPalette* palette, double alphaThresholdPercent,
                             WICBitmapPaletteType paletteTranslate) = 0;
  virtual HRESULT CanConvert(REFWICPixelFormatGUID source, REFWICPixelFormatGUID destination, BOOL* canConvert) = 0;

 protected:
  ~IWICFormatConverter() = default;
};

struct IWICBitmapDecoder : IUnknown {
  virtual HRESULT GetContainerFormat(GUID* format) = 0;
  virtual HRESULT GetFrameCount(UINT* count) = 0;
  // WINCODEC_ERR_FRAMEMISSING past the last frame.
  virtual HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) = 0;

 protected:
  ~IWICBitmapDecoder() = default;
};

struct IWICImagingFactory : IUnknown {
  // Opens a file ('\' or '/' separated) and reads its header: 0x80070002 for
  // a missing file, 0x80070003 for a missing folder,
  // WINCODEC_ERR_COMPONENTNOTFOUND for a format other than PNG or JPEG,
  // WINCODEC_ERR_BADHEADER for a damaged header,
  // WINCODEC_ERR_IMAGESIZEOUTOFRANGE for a side above kWicMaxImageSide.
  virtual HRESULT CreateDecoderFromFilename(LPCWSTR fileName, const GUID* vendor, DWORD desiredAccess,
                                            WICDecodeOptions options, IWICBitmapDecoder** decoder) = 0;
  virtual HRESULT CreateFormatConverter(IWICFormatConverter** converter) = 0;

 protected:
  ~IWICImagingFactory() = default;
};

struct IWICImagingFactory2 : IWICImagingFactory {
 protected:
  ~IWICImagingFactory2() = default;
};

QUORVEL_INTERFACE_ID(IWICBitmapSource, "00000120-A8F2-4877-BA0A-FD2B6645FB94");
QUORVEL_INTERFACE_ID(IWICBitmapFrameDecode, "3B16811B-6A43-4EC9-A813-3D930C13B940");
QUORVEL_INTERFACE_ID(IWICFormatConverter, "00000301-A8F2-4877-BA0A-FD2B6645FB94");
QUORVEL_INTERFACE_ID(IWICBitmapDecoder, "9EDDE9E7-8DEE-47EA-99DF-E6FAF2ED44BF");
QUORVEL_INTERFACE_ID(IWICImagingFactory, "EC5EC8A9-C395-4314-9C77-54D7A935FF70");
QUORVEL_INTERFACE_ID(IWICImagingFactory2, "7B816B45-1996-4476-B132-DE9E247C8AF0");

inline constexpr const IID& IID_IWICBitmapSource = InterfaceId<IWICBitmapSource>::value;
inline constexpr const IID& IID_IWICBitmapFrameDecode = InterfaceId<IWICBitmapFrameDecode>::value;
inline constexpr const IID& IID_IWICFormatConverter = InterfaceId<IWICFormatConverter>::value;
inline constexpr const IID& IID_IWICBitmapDecoder = InterfaceId<IWICBitmapDecoder>::value;
inline constexpr const IID& IID_IWICImagingFactory = InterfaceId<IWICImagingFactory>::value;
inline constexpr const IID& IID_IWICImagingFactory2 = InterfaceId<IWICImagingFactory2>::value;
