#include "foundation/resources/ResourceCache.h"
#include <luabind/error.hpp>
#include <mutex>
#include <set>

namespace {
struct CollectRegistry {
  // Registering, unregistering and walking all hold this lock, so a cache
  // never leaves the registry while CollectAll is collecting it.
  std::mutex lock;
  std::set<ResourceCacheCollect*> caches;
};

CollectRegistry& Registry() {
  static CollectRegistry registry;
  return registry;
}
}  // namespace

// The registry is made before any cache, so that it outlives the caches
// that live in statics too.
ResourceCacheCollect::ResourceCacheCollect() { Registry(); }

ResourceCacheCollect::~ResourceCacheCollect() {
  if (registered_.load()) {
    CollectRegistry& registry = Registry();
    std::lock_guard lock(registry.lock);
    registry.caches.erase(this);
  }
}

void ResourceCacheCollect::Register() {
  if (registered_.load(std::memory_order_acquire)) return;
  CollectRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  if (!registered_.exchange(true)) registry.caches.insert(this);
}

void ResourceCacheCollect::CollectAll() {
  CollectRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  for (ResourceCacheCollect* cache : registry.caches) cache->Collect();
}

Exception WrapLoadFailure(const std::string& key, std::exception_ptr cause) {
  std::shared_ptr<Exception> inner;
  try {
    std::rethrow_exception(cause);
  } catch (const Exception& e) {
    inner = e.Share();
  } catch (const luabind::error& e) {
    inner = std::make_shared<Exception>(ExceptionFromLuaError(e.state()));
  } catch (const std::exception& e) {
    inner = std::make_shared<Exception>(e.what(), nullptr, Exception::noTrace);
  } catch (...) {
  }
  return Exception("Failed to load resource " + key, std::move(inner));
}
