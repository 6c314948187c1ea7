#pragma once
// The DirectWrite factory: maker of text formats and layouts.
#include "Object.h"
#include "d2d/DWrite.h"

namespace d2d {

class TextFactory final : public IDWriteFactory, public Object {
 public:
  TextFactory() = default;
  ~TextFactory() override;

  // The process's shared factory with a reference added; a new one when
  // none is alive.
  static TextFactory* Shared();

  HRESULT QueryInterface(REFIID riid, void** out) override;
  D2D_OBJECT_REFCOUNT
};

}  // namespace d2d
