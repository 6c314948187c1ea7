#pragma once
// The keyboard system ("Keyboard"): window key messages become per-key
// state and "key_down", "key_up" and "key_held" events on its node, once a
// frame in Update; a text-input mode builds a text from typed characters
// instead ("text_updated", "text_finished").
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>
#include "foundation/Export.h"
#include "input/InputKey.h"
#include "runtime/EventHierarchy.h"
#include "runtime/System.h"
#include "win32/Window.h"

class Timer;
class Win32Event;

class QUORVEL_EXPORT KeyboardManager : public System {
 public:
  KeyboardManager();
  ~KeyboardManager() override;

  // Takes the frame time from the game's "Time" system (an Exception when
  // there is none) and listens to the game's window messages.
  void Initialize(Game* game) override;
  std::uint32_t Priority() const override { return SystemPriority::Keyboard; }
  void Update() override;

  // The "win32_event" listener: copies key and character messages for the
  // next Update. Never claims a message.
  void QueueMessage(Win32Event& event);
  // The same for one message as the window received it.
  void QueueWindowMessage(const MSG& message);

  // Text-input mode: typed characters build the text until one of the
  // interrupt characters, Escape or CancelInput ends it.
  void InputText(const std::u16string& text, const std::u16string& interruptChars);
  void CancelInput();
  void FinishText(bool interrupted, std::uint16_t key);
  bool InTextInput() const { return textInput_; }
  const std::u16string& Text() const { return text_; }

  // What keys read; shared so that a key outliving the keyboard notices.
  const std::shared_ptr<KeyStates>& States() const { return states_; }
  InputKey Key(std::uint16_t code) { return InputKey(this, code); }

 private:
  void Press(std::uint16_t code);
  void Release(std::uint16_t code);
  void SetKey(std::uint16_t code, bool down);
  // One message in text-input mode; *changed marks a text to report.
  void TextMessage(const MSG& message, bool* changed);
  void Paste();
  void SendText(const char* name, bool interrupted, std::uint16_t key);

  Game* game_ = nullptr;
  Timer* timer_ = nullptr;
  std::shared_ptr<KeyStates> states_;
  ConnectionRecord win32Connection_;
  std::shared_mutex queueLock_;
  std::vector<MSG> queue_;
  std::u16string text_;
  std::u16string interruptChars_;
  bool textInput_ = false;
};
