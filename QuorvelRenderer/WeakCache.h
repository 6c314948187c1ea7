#pragma once
// The render system's one asset cache: asset URI text -> weak reference of
// the loaded texture or model. While anybody holds an object, or until the
// next purge after the last user let it go, a request for its URI gives the
// same object. Keys compare byte for byte.
//
// A load runs entirely under the exclusive lock, so loads, purges and
// clears wait for each other; look-ups of cached keys take the lock shared.
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "Report.h"
#include "Rendering/IWeakReference.h"

class WeakCache {
 public:
  // Makes a new object and gives its weak facet with one (strong) reference.
  // S_OK: the object is cached; another success: handed out uncached.
  using Loader = std::function<HRESULT(Rendering::IWeakReference** out)>;

  WeakCache() = default;
  WeakCache(const WeakCache&) = delete;
  WeakCache& operator=(const WeakCache&) = delete;

  // The object cached under key as iid, else loaded and (on S_OK) cached.
  HRESULT GetOrLoad(const std::string& key, REFIID iid, void** out, const Loader& loader) {
    if (!out) return E_POINTER;
    *out = nullptr;
    {
      std::shared_lock hold(lock_);
      const HRESULT hr = ResolveLocked(key, iid, out);
      if (hr != S_FALSE) return hr;
    }
    std::unique_lock hold(lock_);
    // Another thread may have loaded it meanwhile.
    if (const HRESULT hr = ResolveLocked(key, iid, out); hr != S_FALSE) return hr;

    Rendering::IWeakReference* made = nullptr;
    const HRESULT hr = loader(&made);
    // The loader's own reference goes when this returns, however it returns.
    const LoaderReference loaded(made);
    if (FAILED(hr)) return REPORT_FAILURE(hr);
    if (!made) return REPORT_FAILURE(E_UNEXPECTED);
    if (hr != S_OK) return made->QueryInterface(iid, out);
    entries_[key] = Entry(made);
    return made->Resolve(iid, out);
  }

  // Forgets the objects that nobody holds any more (destroying them).
  void Purge() {
    std::vector<Entry> dropped;
    {
      std::unique_lock hold(lock_);
      for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.Get()->IsAlive()) {
          dropped.push_back(std::move(it->second));
          it = entries_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  // Forgets every object; those still in use stay alive but are not found.
  void Clear() {
    std::unordered_map<std::string, Entry> dropped;
    {
      std::unique_lock hold(lock_);
      dropped.swap(entries_);
    }
  }

  std::size_t Size() const {
    std::shared_lock hold(lock_);
    return entries_.size();
  }

 private:
  // Owns one weak reference.
  class Entry {
   public:
    Entry() = default;
    explicit Entry(Rendering::IWeakReference* weak) : weak_(weak) { weak_->AddWeakRef(); }
    Entry(Entry&& o) noexcept : weak_(std::exchange(o.weak_, nullptr)) {}
    Entry& operator=(Entry&& o) noexcept {
      std::swap(weak_, o.weak_);
      return *this;
    }
    ~Entry() {
      if (weak_) weak_->ReleaseWeakRef();
    }
    Rendering::IWeakReference* Get() const { return weak_; }

   private:
    Rendering::IWeakReference* weak_ = nullptr;
  };

  struct LoaderReference {
    explicit LoaderReference(Rendering::IWeakReference* p) : weak(p) {}
    LoaderReference(const LoaderReference&) = delete;
    LoaderReference& operator=(const LoaderReference&) = delete;
    ~LoaderReference() {
      if (weak) weak->Release();
    }
    Rendering::IWeakReference* weak;
  };

  // S_FALSE when the key is not cached.
  HRESULT ResolveLocked(const std::string& key, REFIID iid, void** out) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return S_FALSE;
    return it->second.Get()->Resolve(iid, out);
  }

  mutable std::shared_mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
};
