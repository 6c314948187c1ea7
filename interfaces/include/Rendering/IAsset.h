#pragma once
// The engine's handle of an asset URI ("assets:/...", "file:///...", "special:Name").
#include "win32/Unknown.h"

namespace Rendering {

struct IAsset : IUnknown {
  // 3: copies the URI text (bytes as given) and a terminating zero byte, cut
  // at capacity; *length = the bytes copied. With a null buffer *length is
  // the text length + 1. E_POINTER for a null length.
  virtual HRESULT GetPath(UINT32 capacity, char* buffer, UINT32* length) = 0;

 protected:
  ~IAsset() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IAsset, "0FEA2633-B920-4660-AC2C-A8847A6D223D");
