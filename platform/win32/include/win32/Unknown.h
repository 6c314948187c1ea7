#pragma once
// The base of every interface that crosses a library boundary.
#include <type_traits>
#include "win32/Guid.h"

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
QUORVEL_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046");

inline constexpr const IID& IID_IUnknown = InterfaceId<IUnknown>::value;
