#pragma once
// The input system ("Input"): named actions read from the binding file,
// evaluated every frame against what the keyboard, mouse and gamepad
// systems have just updated, and sent as "Input." + name events on its node
// before the game logic runs.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "foundation/Export.h"
#include "foundation/Value.h"
#include "input/InputKey.h"
#include "runtime/EventId.h"
#include "runtime/System.h"

class GamepadManager;
class KeyboardManager;
class MouseManager;
class Timer;
struct lua_State;

class QUORVEL_EXPORT InputManager : public System {
 public:
  static constexpr const char* kBindingFile = "assets:/Config/Input.toml";
  static constexpr std::uint32_t kPlayers = 4;

  class InputBinding {
   public:
    virtual ~InputBinding();
    // The players the binding acts for this frame (bit p - 1 for player p);
    // false when it does not tell players apart.
    virtual bool PlayerMask(std::uint32_t* mask) const;
  };

  class TriggerBinding : public virtual InputBinding {
   public:
    virtual bool IsTriggered() const = 0;
  };

  class AxisBinding : public virtual InputBinding {
   public:
    virtual float GetValue(std::uint32_t player) const = 0;
  };

  // Acts for player 1 only.
  class KeyboardBinding final : public TriggerBinding, public AxisBinding {
   public:
    KeyboardBinding(KeyboardManager* keyboard, std::uint16_t code, float value, bool triggerOnUp);
    bool IsTriggered() const override;
    float GetValue(std::uint32_t player) const override;

    InputKey key;
    float value;
    bool triggerOnUp;
  };

  // The relative-mode offset of the mouse, for player 1.
  class MouseAxisBinding final : public AxisBinding {
   public:
    MouseAxisBinding(MouseManager* mouse, std::uint8_t axis, float multiplier)
        : mouse(mouse), axis(axis), multiplier(multiplier) {}
    float GetValue(std::uint32_t player) const override;

    MouseManager* mouse;
    std::uint8_t axis;  // 0 horizontal, 1 vertical
    float multiplier;
  };

  class GamepadButtonBinding final : public TriggerBinding {
   public:
    GamepadButtonBinding(GamepadManager* gamepad, std::uint16_t button, bool triggerOnUp)
        : gamepad(gamepad), button(button), triggerOnUp(triggerOnUp) {}
    bool PlayerMask(std::uint32_t* mask) const override;
    bool IsTriggered() const override;

    GamepadManager* gamepad;
    std::uint16_t button;
    bool triggerOnUp;
  };

  // A stick axis or a trigger of the first pad assigned to the player.
  class GamepadAxisBinding final : public AxisBinding {
   public:
    GamepadAxisBinding(GamepadManager* gamepad, bool right, bool vertical, bool trigger, float multiplier)
        : gamepad(gamepad), right(right), vertical(vertical), trigger(trigger), multiplier(multiplier) {}
    float GetValue(std::uint32_t player) const override;

    GamepadManager* gamepad;
    bool right;
    bool vertical;
    bool trigger;
    float multiplier;
  };

  struct InputHandler {
    std::vector<std::shared_ptr<InputBinding>> bindings;
    bool isAxis = false;
    EventId event;  // "Input." + the handler's name, set by Initialize
  };
  using Handlers = std::unordered_map<std::string, std::shared_ptr<InputHandler>>;

  // The devices bindings read; any may be missing.
  struct Devices {
    KeyboardManager* keyboard = nullptr;
    MouseManager* mouse = nullptr;
    GamepadManager* gamepad = nullptr;
  };

  InputManager();
  ~InputManager() override;

  // Finds the devices by name and reads the binding file. A missing file or
  // a handler without a valid "Type" throws; a bad binding is skipped with
  // a warning on the standard output.
  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Input; }
  void Update() override;

  // The handlers of a binding file's root table; labels are resolved in L
  // through the "input" module.
  static Handlers ReadHandlers(const Serialization::Value& root, lua_State* L, const Devices& devices);

  const Handlers& GetHandlers() const { return handlers_; }

 private:
  void UpdateTrigger(const std::string& name, const InputHandler& handler);
  void UpdateAxis(const std::string& name, const InputHandler& handler);

  Game* game_ = nullptr;
  lua_State* lua_ = nullptr;
  const Timer* timer_ = nullptr;
  Devices devices_;
  Handlers handlers_;
  std::uint32_t players_ = kPlayers;
};
