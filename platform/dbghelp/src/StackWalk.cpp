/*
 * Collects the return addresses of the calling thread. The unwinder calls OnFrame for each frame,
 * innermost first, and a Walk on the stack carries the skip count and output between calls.
 */
#include <unwind.h>
#include "dbghelp/DbgHelp.h"

namespace {
struct Walk {
  ULONG skip;
  ULONG max;
  void** out;
  ULONG count;
};

_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* data) {
  auto* walk = static_cast<Walk*>(data);
  const _Unwind_Ptr ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_END_OF_STACK;
  if (walk->skip > 0) {
    --walk->skip;
    return _URC_NO_REASON;
  }
  // Ends the walk once the buffer is full, so deeper frames cost nothing.
  if (walk->count >= walk->max) return _URC_END_OF_STACK;
  walk->out[walk->count++] = reinterpret_cast<void*>(ip);
  return _URC_NO_REASON;
}
}  // namespace

// Kept out of line: the unwinder's first frame is this function's own.
__attribute__((noinline)) USHORT RtlCaptureStackBackTrace(ULONG framesToSkip, ULONG framesToCapture, void** backTrace,
                                                          ULONG* backTraceHash) {
  if (!backTrace || framesToCapture == 0) return 0;
  // The count is returned in 16 bits, and a larger one would wrap.
  if (framesToCapture > 0xFFFF) framesToCapture = 0xFFFF;
  // The extra frame skipped is this function's own.
  Walk walk{framesToSkip + 1, framesToCapture, backTrace, 0};
  _Unwind_Backtrace(OnFrame, &walk);
  if (backTraceHash) {
    ULONG hash = 0;
    for (ULONG i = 0; i < walk.count; ++i) hash += static_cast<ULONG>(reinterpret_cast<UINT_PTR>(backTrace[i]));
    *backTraceHash = hash;
  }
  return static_cast<USHORT>(walk.count);
}
