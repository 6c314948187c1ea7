#pragma once
// BSTR: UTF-16 text preceded by its 4-byte length in bytes, terminated.
#include "win32/Types.h"

using BSTR = OLECHAR*;

PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
PLATFORM_API UINT SysStringLen(BSTR text);
PLATFORM_API UINT SysStringByteLen(BSTR text);
PLATFORM_API void SysFreeString(BSTR text);

// The COM task allocator.
PLATFORM_API void* CoTaskMemAlloc(SIZE_T size);
PLATFORM_API void CoTaskMemFree(void* p);
