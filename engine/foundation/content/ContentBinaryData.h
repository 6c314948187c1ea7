/*
 * Declares a content object that owns a byte vector and a GUID label, filled by Write and SetKind
 * or from a serialized payload.
 */
#pragma once
// Opaque bytes with a kind GUID chosen by the writer.
#include <vector>
#include "ImplContent.h"

namespace CImpl {

class ContentBinaryData final : public Content::ImplContent<Content::IContentBinaryData> {
 public:
  ContentBinaryData(Content::IContentManager* manager, Content::IContentFactory* factory)
      : ImplContent(manager, factory) {}

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT GetKind(GUID* out) override;
  HRESULT SetKind(const GUID* kind) override;
  HRESULT Read(UINT64* size, void* dest) override;
  HRESULT Write(UINT64 size, const void* src) override;
  // The pointer goes into data_, so it is good only until the next Write, ReadPayload or
  // destruction.
  HRESULT GetData(UINT64* size, const void** data) override;
  HRESULT ReadPayload(UINT64 size, const void* data) override;

 private:
  GUID kind_{};
  std::vector<unsigned char> data_;
};

}  // namespace CImpl
