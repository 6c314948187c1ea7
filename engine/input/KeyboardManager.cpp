#include "input/KeyboardManager.h"
#include <iostream>
#include "foundation/Exception.h"
#include "graphics/WindowEvents.h"
#include "input/KeyEvents.h"
#include "runtime/Game.h"
#include "runtime/Timer.h"

namespace {
constexpr std::uint16_t kEscape = 27;
constexpr std::uint16_t kBackspace = 8;

const EventId& KeyHeldId() {
  static const EventId id = EventId::FromName("key_held");
  return id;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Alt, and keys pressed with Alt, come as the system forms of the messages.
UINT PlainMessage(UINT message) {
  if (message == WM_SYSKEYDOWN) return WM_KEYDOWN;
  if (message == WM_SYSKEYUP) return WM_KEYUP;
  return message;
}

// The side-specific code of a shift, control or alt message (which carry the
// generic codes), or 0 for any other key.
std::uint16_t SideKey(const MSG& message) {
  const auto lParam = static_cast<std::uint64_t>(message.lParam);
  const bool extended = (lParam >> 24) & 1;
  switch (message.wParam) {
    case VK_SHIFT:
      return ((lParam >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
    default:
      return 0;
  }
}

// Closes the clipboard however the paste ends.
struct OpenedClipboard {
  ~OpenedClipboard() { CloseClipboard(); }
};
}  // namespace

KeyboardManager::KeyboardManager() : states_(std::make_shared<KeyStates>(this)) {}

KeyboardManager::~KeyboardManager() = default;

void KeyboardManager::Initialize(Game* game) {
  game_ = game;
  timer_ = dynamic_cast<Timer*>(game->GetSystem("Time"));
  if (!timer_) throw Exception("The keyboard system needs the game's \"Time\" system for the frame time");
  win32Connection_ = game->Connect("win32_event", this, &KeyboardManager::QueueMessage);
  for (KeyStates::Key& key : states_->keys) key = KeyStates::Key{};
}

void KeyboardManager::QueueMessage(Win32Event& event) {
  QueueWindowMessage(MSG{event.window, event.message, event.wParam, event.lParam, 0, {0, 0}});
}

void KeyboardManager::QueueWindowMessage(const MSG& message) {
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      std::unique_lock lock(queueLock_);
      queue_.push_back(message);
      break;
    }
    default:
      break;
  }
}

void KeyboardManager::Update() {
  const float dt = static_cast<float>(timer_ ? timer_->GetDt() : 0.0);
  for (std::uint32_t code = 0; code < KeyStates::kCount; ++code) {
    KeyStates::Key& key = states_->keys[code];
    key.flags &= ~(KeyStates::kTriggered | KeyStates::kReleased);
    if (key.flags & KeyStates::kDown) {
      key.holdTime += dt;
      KeyEvent held(KeyHeldId(), Key(static_cast<std::uint16_t>(code)));
      Dispatch(held);
    }
  }

  // Handlers may pump window messages (a modal prompt), which queues more:
  // the lock is never held while they run, and what they queue waits for
  // the next frame.
  std::vector<MSG> taken;
  {
    std::unique_lock lock(queueLock_);
    taken.swap(queue_);
  }
  bool changed = false;
  for (const MSG& message : taken) {
    if (textInput_) {
      TextMessage(message, &changed);
      continue;
    }
    if (message.wParam >= KeyStates::kCount) continue;
    const auto code = static_cast<std::uint16_t>(message.wParam);
    const UINT kind = PlainMessage(message.message);
    if (kind != WM_KEYDOWN && kind != WM_KEYUP) continue;
    const bool down = kind == WM_KEYDOWN;
    SetKey(code, down);
    if (const std::uint16_t side = SideKey(message)) SetKey(side, down);
  }
  if (changed) SendText("text_updated", false, 0);
}

void KeyboardManager::SetKey(std::uint16_t code, bool down) {
  KeyStates::Key& key = states_->keys[code];
  if (down) {
    key.flags |= KeyStates::kDown | KeyStates::kTriggered;
  } else {
    key.flags = (key.flags & ~KeyStates::kDown) | KeyStates::kReleased;
  }
  KeyEvent event(down ? "key_down" : "key_up", Key(code));
  Dispatch(event);
}

void KeyboardManager::TextMessage(const MSG& message, bool* changed) {
  const UINT kind = PlainMessage(message.message);
  if (kind == WM_CHAR) {
    const auto c = static_cast<char16_t>(message.wParam & 0xFFFF);
    if (interruptChars_.find(c) != std::u16string::npos) {
      *changed = false;
      FinishText(true, c);
      return;
    }
    *changed = true;
    if (c == kBackspace) {
      const std::size_t n = text_.size();
      if (n >= 2 && IsHighSurrogate(text_[n - 2]) && IsLowSurrogate(text_[n - 1])) {
        text_.resize(n - 2);
      } else if (n > 0) {
        text_.resize(n - 1);
      }
    } else if (c >= 32) {
      text_ += c;
    }
    return;
  }
  if (kind == WM_KEYUP && message.wParam == kEscape) {
    *changed = false;
    FinishText(false, kEscape);
    return;
  }
  if (message.message == WM_KEYDOWN && message.wParam == 'V' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) Paste();
}

void KeyboardManager::Paste() {
  if (!OpenClipboard(nullptr)) {
    // Another program holds the clipboard: the paste is lost, not the game.
    std::cerr << "[WARNING] The clipboard could not be opened to paste: " << ComError(LastErrorResult()).ErrorMessage()
              << std::endl;
    return;
  }
  std::u16string pasted;
  {
    OpenedClipboard opened;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const char16_t*>(GlobalLock(data))) {
        // Up to the terminating zero, never past the block.
        const std::size_t capacity = GlobalSize(data) / sizeof(char16_t);
        std::size_t length = 0;
        while (length < capacity && chars[length] != 0) ++length;
        pasted.assign(chars, length);
        GlobalUnlock(data);
      }
    }
  }
  if (pasted.empty()) return;
  text_ += pasted;
  SendText("text_updated", false, 0);
}

void KeyboardManager::SendText(const char* name, bool interrupted, std::uint16_t key) {
  TextInputEvent event(name, text_, interrupted, key);
  Dispatch(event);
}

void KeyboardManager::InputText(const std::u16string& text, const std::u16string& interruptChars) {
  text_ = text;
  interruptChars_ = interruptChars;
  textInput_ = true;
  for (std::uint32_t code = 0; code < KeyStates::kCount; ++code) {
    KeyStates::Key& key = states_->keys[code];
    if (key.flags & KeyStates::kDown) {
      key.flags = (key.flags & ~KeyStates::kDown) | KeyStates::kReleased;
      KeyEvent up("key_up", Key(static_cast<std::uint16_t>(code)));
      Dispatch(up);
    }
    key.flags &= ~(KeyStates::kTriggered | KeyStates::kReleased);
  }
}

void KeyboardManager::CancelInput() { FinishText(false, kEscape); }

void KeyboardManager::FinishText(bool interrupted, std::uint16_t key) {
  textInput_ = false;
  interruptChars_.clear();
  SendText("text_finished", interrupted, key);
}
