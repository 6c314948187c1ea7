#include "GzipClient.h"
#include "win32/Errors.h"
#include "win32/Loader.h"

namespace {
// The last error as an HRESULT, never success: the call has failed even when
// the platform left no error code behind.
HRESULT LastErrorOr(DWORD fallback) {
  const DWORD code = GetLastError();
  const HRESULT hr = HRESULT_FROM_WIN32(code ? code : fallback);
  return FAILED(hr) ? hr : HRESULT_FROM_WIN32(fallback);
}
}  // namespace

HRESULT CreateGzipObject(IGzip** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HMODULE module = GetModuleHandleW(u"QuorvelGzip.dll");
  if (!module) return LastErrorOr(ERROR_MOD_NOT_FOUND);
  const auto create = GetProcAddressAs<CreateGzipFn>(module, "CreateGzip");
  if (!create) return LastErrorOr(ERROR_PROC_NOT_FOUND);
  const HRESULT hr = create(uuid_of<IGzip>(), reinterpret_cast<void**>(out));
  if (SUCCEEDED(hr) && !*out) return E_UNEXPECTED;
  return hr;
}
