#pragma once
// Weak facet of cached render objects (textures and models). Every strong
// reference also holds a weak one; the last weak reference destroys the object.
#include "win32/Unknown.h"

namespace Rendering {

struct IWeakReference : IUnknown {
  // 3, 4: return the new weak count.
  virtual ULONG AddWeakRef() = 0;
  virtual ULONG ReleaseWeakRef() = 0;
  // 5: QueryInterface on the referenced object; adds a strong reference and so
  // revives an object whose strong count was 0.
  virtual HRESULT Resolve(REFIID riid, void** out) = 0;
  // 6: true while the strong count is not 0.
  virtual bool IsAlive() = 0;

 protected:
  ~IWeakReference() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IWeakReference, "A28D7EDB-94C7-4132-B6B0-8316A589355B");
