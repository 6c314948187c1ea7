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

// A bound on the output of an IGzip object, reached from it by
// QueryInterface. Set it before inflating data the engine did not write.
struct IGzipBound : IUnknown {
  // The most bytes one Process may produce; 0 (the default) means no bound.
  // Once the output would pass it, Process fails with GZIP_E_OUTPUT_LIMIT
  // without having allocated more than the limit; the bound stays for
  // every later Process of the object until it is set again.
  virtual HRESULT SetOutputLimit(UINT64 limit) = 0;

 protected:
  ~IGzipBound() = default;
};
QUORVEL_INTERFACE_ID(IGzipBound, "6C1F3E42-9B7D-4A05-8E2C-D47A90B1F35E");

// Process's result when the output would pass the bound: 0x8007007A.
constexpr HRESULT GZIP_E_OUTPUT_LIMIT = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

using CreateGzipFn = HRESULT (*)(REFIID riid, void** object);
