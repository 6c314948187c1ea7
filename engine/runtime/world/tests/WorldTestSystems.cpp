// A keyboard system for the script components' keys.
#include "input/KeyboardManager.h"

namespace {
class TestKeyboard : public KeyboardManager {
 public:
  void Initialize(Game*) override {}
  void Update() override {}
};
}  // namespace

extern "C" QUORVEL_EXPORT System* SysTestKeyboardInit(lua_State*) { return new TestKeyboard(); }
