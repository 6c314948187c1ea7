#pragma once
// Whole-block compression (zlib format out; zlib or gzip in).
#include "win32/Unknown.h"

struct IGzip : IUnknown {
  // Non-zero: compress; 0: decompress. Resets the output.
  virtual HRESULT Init(BYTE compress) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Process(UINT32 size, const void* data) = 0;
  virtual HRESULT GetSize(INT32* size) = 0;
  virtual HRESULT GetData(UINT32 size, void* destination) = 0;

 protected:
  ~IGzip() = default;
};
QUORVEL_INTERFACE_ID(IGzip, "82377B0B-EBAC-4BC8-B244-7B499B9D4ABD");

using CreateGzipFn = HRESULT (*)(REFIID riid, void** object);
