/*
 * A container that maps string names to child content objects; it is sized, written and read back
 * through the same calls as other content, so a set can itself be handled as content.
 */
#pragma once
// Name -> object map; the root of every content file.
#include <string>
#include <unordered_map>
#include "ImplContent.h"

namespace CImpl {

class ContentNamedSet final : public Content::ImplContent<Content::IContentNamedSet> {
 public:
  ContentNamedSet(Content::IContentManager* manager, Content::IContentFactory* factory)
      : ImplContent(manager, factory) {}

  HRESULT GetSerializedSize(UINT64* out) override;
  HRESULT Serialize(UINT64 size, void* dest) override;
  HRESULT Clear() override;
  HRESULT GetCount(UINT32* out) override;
  HRESULT GetName(UINT32 index, UINT16* nameLength, char** name) override;
  HRESULT Contains(UINT16 nameLength, const char* name, BOOL* out) override;
  HRESULT Set(UINT16 nameLength, const char* name, Content::IContent* child) override;
  HRESULT Get(UINT16 nameLength, const char* name, Content::IContent** out) override;
  HRESULT ReadPayload(UINT64 size, const void* data) override;

 private:
  // A name occurs at most once, and iteration order is unspecified. Each ComPtr holds a reference
  // that keeps its child alive while the entry exists.
  std::unordered_map<std::string, ComPtr<Content::IContent>> entries_;
};

}  // namespace CImpl
