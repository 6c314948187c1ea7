#pragma once
// A value object tree, stored as one BSON document.
#include <memory>
#include "ImplContent.h"
#include "foundation/Value.h"

namespace CImpl {

class ContentSerializedData final : public Content::ImplContent<Content::IContentSerializedData> {
 public:
  ContentSerializedData(Content::IContentManager* manager, Content::IContentFactory* factory)
      : ImplContent(manager, factory) {}

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT GetValue(Serialization::Value* out) override;
  HRESULT SetValue(const Serialization::Value* value) override;
  HRESULT ReadPayload(UINT64 size, const void* data) override;

 private:
  // Writes the tree as BSON into the cached bytes.
  HRESULT Encode();

  // A new record holds an empty document.
  Serialization::Value value_ = Serialization::Value::NewObject();
  std::unique_ptr<char[]> bytes_;
  UINT64 byteCount_ = 0;
};

}  // namespace CImpl
