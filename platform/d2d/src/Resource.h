#pragma once
// The base of every Direct2D resource: counted, owned by a factory.
#include "Factory.h"
#include "Object.h"

namespace d2d {

template <typename Interface>
class Resource : public Interface, public Object {
 public:
  explicit Resource(Factory* factory) : factory_(factory) {}

  D2D_OBJECT_REFCOUNT
  void GetFactory(ID2D1Factory** factory) const override {
    if (!factory) return;
    *factory = factory_->Interface();
    (*factory)->AddRef();
  }

  Factory* OwnerFactory() const { return factory_.Get(); }

 private:
  const ComPtr<Factory> factory_;
};

}  // namespace d2d
