// The scripted user's file: any text either parses into entries that hold
// to their ranges and order, or is refused with a one-line message.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include "win32/ScriptedInput.h"
#include "win32/Window.h"

namespace {

// Aborts because the fuzzer records a crash as a finding. Unlike assert, this still works when
// NDEBUG is defined.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Equal turns are in order: 3, 3, 7 passes, while 3, 2 aborts at the second entry.
template <typename Entries>
void CheckOrder(const Entries& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Check(entries[i].turn >= 1 && entries[i].turn <= 0x7FFFFFFF);
    if (i > 0) Check(entries[i - 1].turn <= entries[i].turn);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 65536 bytes are skipped before any parsing, which bounds the work of one run.
  if (size > (1 << 16)) return 0;
  ScriptedInput::Script script;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ScriptedInput::Parse(text, &script, &error)) {
    Check(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  CheckOrder(script.input);
  CheckOrder(script.pads);
  for (const auto& e : script.input) {
    switch (e.kind) {
      case ScriptedInput::Kind::Key:
        Check(e.code >= 1 && e.code <= 254);
        break;
      case ScriptedInput::Kind::MouseMove:
        // Tests that both coordinates are present, not that they are non-zero, so a move to 0, 0
        // passes.
        Check(e.x && e.y);
        break;
      case ScriptedInput::Kind::MouseButton:
        Check(e.code == VK_LBUTTON || e.code == VK_RBUTTON || e.code == VK_MBUTTON || e.code == VK_XBUTTON1 ||
              e.code == VK_XBUTTON2);
        // A button may come without a position, but never with just one coordinate.
        Check(e.x.has_value() == e.y.has_value());
        break;
      default:
        break;
    }
  }
  for (const auto& p : script.pads) Check(p.index <= 3);
  return 0;
}
