// The input binding file: TOML text read as the value cache reads it, its
// handlers built with labels resolved in an engine Lua state, and every
// built binding asked once for its trigger, players and values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include "../../runtime/tests/TestSupport.h"
#include "foundation/Documents.h"
#include "foundation/Exception.h"
#include "input/GamepadManager.h"
#include "input/InputManager.h"
#include "input/KeyboardManager.h"
#include "input/MouseManager.h"

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;

struct Setting {
  testsupport::EngineLua lua;
  KeyboardManager keyboard;
  MouseManager mouse;
  GamepadManager gamepad;
  std::ostringstream warnings;
  InputManager::Devices devices{&keyboard, &mouse, &gamepad};

  // Warnings go nowhere: one per bad binding would flood the run.
  Setting() { std::cout.rdbuf(warnings.rdbuf()); }
};

Setting& TheSetting() {
  static Setting* setting = new Setting();
  return *setting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  Setting& setting = TheSetting();
  Serialization::Object object;
  try {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    object = ParseToml(in);
  } catch (const Exception&) {
    return 0;
  }
  const Serialization::Value root = Serialization::Value::FromObject(std::move(object));
  InputManager::Handlers handlers;
  try {
    handlers = InputManager::ReadHandlers(root, setting.lua.L, setting.devices);
  } catch (const Exception& e) {
    if (std::string(e.Message()).find("Input handler must have a Type") == std::string::npos) {
      std::fprintf(stderr, "unexpected failure: %s\n", e.Message().c_str());
      std::abort();
    }
    return 0;
  }
  for (const auto& [name, handler] : handlers) {
    for (const auto& binding : handler->bindings) {
      std::uint32_t mask = 0;
      binding->PlayerMask(&mask);
      if (const auto* trigger = dynamic_cast<const InputManager::TriggerBinding*>(binding.get())) {
        trigger->IsTriggered();
      }
      if (const auto* axis = dynamic_cast<const InputManager::AxisBinding*>(binding.get())) {
        for (std::uint32_t player = 0; player <= InputManager::kPlayers + 1; ++player) axis->GetValue(player);
      }
    }
  }
  setting.warnings.str({});
  return 0;
}
