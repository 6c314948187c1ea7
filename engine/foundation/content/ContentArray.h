/*
 * Declares a reference-holding list whose positions are its only keys, with calls to edit it in
 * place and to size, write and read it as bytes.
 */
#pragma once
// An ordered list of content objects.
#include <vector>
#include "ImplContent.h"

namespace CImpl {

class ContentArray final : public Content::ImplContent<Content::IContentArray> {
 public:
  ContentArray(Content::IContentManager* manager, Content::IContentFactory* factory) : ImplContent(manager, factory) {}

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT Clear() override;
  HRESULT GetCount(UINT32* out) override;
  HRESULT GetAt(UINT32 index, Content::IContent** out) override;
  HRESULT Append(Content::IContent* item) override;
  HRESULT PopBack() override;
  HRESULT InsertAt(UINT32 index, Content::IContent* item) override;
  HRESULT RemoveAt(UINT32 index) override;
  HRESULT ReadPayload(UINT64 size, const void* data) override;

 private:
  // Append and InsertAt refuse null but not duplicates, so one object may stand at several
  // indexes.
  std::vector<ComPtr<Content::IContent>> items_;
};

}  // namespace CImpl
