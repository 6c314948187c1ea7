#pragma once
// The content manager: owns the root named set and the factories by type id,
// loads files through a read-only mapping and saves through a temporary file.
#include <unordered_map>
#include "Content.h"
#include "ImplRefcounting.h"
#include "win32/ComPtr.h"

extern "C" __attribute__((visibility("default"))) HRESULT CreateContentManager(REFIID riid, void** out);

namespace CImpl {

// The content GUIDs differ only in their last bytes.
struct ContentGuidHash {
  std::size_t operator()(const GUID& guid) const noexcept {
    UINT64 tail;
    std::memcpy(&tail, guid.Data4, sizeof tail);
    return static_cast<std::size_t>(tail);
  }
};

class ContentManager final : public ImplRefcounting<Content::IContentManager> {
 public:
  // A manager with the nine default factories registered.
  static HRESULT Create(REFIID riid, void** out);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT Load(LPCWSTR path) override;
  HRESULT Save(LPCWSTR path) override;
  HRESULT Clear() override;
  HRESULT GetRoot(Content::IContentNamedSet** out) override;
  HRESULT RegisterFactory(Content::IContentFactory* factory) override;
  HRESULT GetFactory(REFGUID typeId, Content::IContentFactory** out) override;

 private:
  ContentManager() = default;
  ~ContentManager() override;

  HRESULT RegisterDefaultFactories();

  ComPtr<Content::IContentNamedSet> root_;
  std::unordered_map<GUID, ComPtr<Content::IContentFactory>, ContentGuidHash> factories_;
};

}  // namespace CImpl
