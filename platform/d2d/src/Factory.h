#pragma once
// The Direct2D factory: maker of render targets, geometries and stroke
// styles, and owner of the lock that serialises drawing across threads.
#include "FactoryLock.h"
#include "Object.h"
#include "d2d/D2D1.h"

namespace d2d {

class Factory final : public ID2D1Factory1, public ID2D1Multithread, public Object {
 public:
  explicit Factory(D2D1_FACTORY_TYPE type) : lock_(type == D2D1_FACTORY_TYPE_MULTI_THREADED) {}

  HRESULT QueryInterface(REFIID riid, void** out) override;
  D2D_OBJECT_REFCOUNT

  // ID2D1Multithread
  BOOL GetMultithreadProtected() const override { return lock_.Enabled() ? TRUE : FALSE; }
  void Enter() override { lock_.Enter(); }
  void Leave() override { lock_.Leave(); }

  FactoryLock& Lock() { return lock_; }
  ID2D1Factory* Interface() { return static_cast<ID2D1Factory1*>(this); }

 private:
  FactoryLock lock_;
};

}  // namespace d2d
