#pragma once
// What a debugger receives: the text of OutputDebugStringA/W and DebugBreak.
// Both go through replaceable hooks so that tests can read the output and
// survive a break. By default the output goes nowhere (no debugger listens)
// and DebugBreak raises SIGTRAP, which stops an attached debugger and ends
// the process otherwise, as an unhandled breakpoint does on Windows.
// OutputDebugStringA/W and IsDebuggerPresent are declared in win32/Shell.h.
#include <functional>
#include <string_view>
#include "win32/Types.h"

// Receives each text as one call, in UTF-16 (OutputDebugStringA's UTF-8 is
// converted). Called on the writing thread.
using DebugOutputSink = std::function<void(std::u16string_view text)>;
// Installs a sink (empty restores the default); returns the previous one.
PLATFORM_API DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

using DebugBreakHandler = std::function<void()>;
// Installs what DebugBreak does (empty restores SIGTRAP); returns the previous one.
PLATFORM_API DebugBreakHandler SetDebugBreakHandler(DebugBreakHandler handler);

PLATFORM_API void DebugBreak();
