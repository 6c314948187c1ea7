#pragma once
// Pixels with a format code and bytes per pixel. Files hold them compressed;
// the object keeps both forms, so a texture read and written again is not
// compressed again. Any change of size, bytes per pixel or pixels drops the
// compressed form.
#include <vector>
#include "ImplContent.h"

namespace CImpl {

class ContentTextureData final : public Content::ImplContent<Content::IContentTextureData> {
 public:
  ContentTextureData(Content::IContentManager* manager, Content::IContentFactory* factory)
      : ImplContent(manager, factory) {}

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT GetFormat(UINT32* out) override;
  HRESULT SetFormat(UINT32 format) override;
  HRESULT GetBytesPerPixel(UINT8* out) override;
  HRESULT SetBytesPerPixel(UINT8 bytesPerPixel) override;
  HRESULT GetSize(UINT64* out) override;
  HRESULT SetSize(UINT64 size) override;
  HRESULT WritePixels(UINT32 byteCount, const void* src, UINT32 firstPixel) override;
  HRESULT ReadPixels(UINT32 byteCount, void* dst, UINT32 firstPixel) override;
  HRESULT GetPixels(UINT32 expectedBytes, void** out) override;
  HRESULT ReadPayload(UINT64 size, const void* data) override;

 private:
  // Makes the compressed form when there is none.
  HRESULT Compress();
  HRESULT Decompress();
  // Resizes the pixels for new dimensions; nothing changes on failure.
  HRESULT Resize(UINT8 bytesPerPixel, UINT32 width, UINT32 height);
  bool InPixels(UINT64 firstByte, UINT64 byteCount) const;

  // Written and read as one 16-byte block.
  struct Header {
    UINT32 format = 0;
    UINT8 bytesPerPixel = 0;
    UINT8 reserved[3] = {};
    UINT32 width = 0;
    UINT32 height = 0;
  };
  static_assert(sizeof(Header) == 16);

  Header header_;
  UINT32 compressedSize_ = 0;
  std::vector<unsigned char> pixels_;
  std::vector<unsigned char> compressed_;
};

}  // namespace CImpl
