// The scripted user: reading its file, and posting keyboard and mouse
// entries to the first top-level window as its thread runs out of messages.
#include "win32/ScriptedInput.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <toml++/toml.h>
#include "WindowInternal.h"
#include "win32/Text.h"
#include "win32/WindowTest.h"

namespace ScriptedInput {
namespace {

// 16,777,216 bytes; a file of exactly this size is still accepted.
constexpr std::size_t kMaxFileBytes = 16 << 20;
constexpr std::int64_t kMaxTurn = std::numeric_limits<std::int32_t>::max();

// A failure at a place in the file; becomes the one line reported.
struct Bad {
  std::string message;
};

std::string Where(const toml::node& node) {
  const auto line = node.source().begin.line;
  return line ? "line " + std::to_string(line) + ": " : std::string();
}

// One entry's table: its keys are checked against the kind's, its values
// read with their ranges.
class Fields {
 public:
  // Keeps a reference to the table and a view of the kind's name, so both must outlive this
  // object. Keys are checked here, before a value is read, so a misspelt key is reported as
  // unknown and not as a missing one.
  Fields(const toml::table& table, std::string_view kind, std::initializer_list<std::string_view> keys)
      : table_(table), kind_(kind) {
    for (const auto& [key, value] : table) {
      if (key.str() != "Turn" && std::find(keys.begin(), keys.end(), key.str()) == keys.end()) {
        Fail(value, "unknown key " + std::string(key.str()));
      }
    }
  }

  // Returns nothing only when an optional key is absent. A wrong type or a value out of range
  // throws even then, so callers may dereference a required result without a test. A number
  // written as 3.0 is not an integer and is refused.
  std::optional<std::int64_t> Integer(std::string_view key, std::int64_t low, std::int64_t high, bool required) const {
    const toml::node* node = table_.get(key);
    if (!node) {
      if (required) Fail(table_, "needs " + std::string(key));
      return std::nullopt;
    }
    const auto* value = node->as_integer();
    if (!value || value->get() < low || value->get() > high) {
      Fail(*node, std::string(key) + " must be an integer from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value->get();
  }

  std::optional<bool> Boolean(std::string_view key) const {
    const toml::node* node = table_.get(key);
    if (!node) return std::nullopt;
    const auto* value = node->as_boolean();
    if (!value) Fail(*node, std::string(key) + " must be true or false");
    return value->get();
  }

  // The key is required, but an empty string is accepted.
  std::string Text(std::string_view key) const {
    const toml::node* node = table_.get(key);
    if (!node) Fail(table_, "needs " + std::string(key));
    const auto* value = node->as_string();
    if (!value) Fail(*node, std::string(key) + " must be a string");
    return value->get();
  }

  std::int64_t Turn() const { return *Integer("Turn", 1, kMaxTurn, true); }

  std::size_t Line() const { return table_.source().begin.line; }

  // For rules that involve the whole entry or several keys; the message points at the table and
  // not at one value.
  [[noreturn]] void Fail(const std::string& what) const { Fail(table_, what); }

 private:
  [[noreturn]] void Fail(const toml::node& at, const std::string& what) const {
    throw Bad{Where(at) + "[[" + std::string(kind_) + "]] " + what};
  }

  const toml::table& table_;
  std::string_view kind_;
};

// Fills just the members its kind uses and leaves the others at their defaults. Post reads the
// same members for the same kind, so the two switches have to change together.
InputEntry ReadInput(Kind kind, const Fields& f) {
  InputEntry e;
  e.kind = kind;
  e.turn = f.Turn();
  e.line = f.Line();
  // Win32 mouse messages carry coordinates and wheel distance as signed 16-bit numbers, so larger
  // values could not be delivered.
  constexpr std::int64_t kShortLow = std::numeric_limits<std::int16_t>::min();
  constexpr std::int64_t kShortHigh = std::numeric_limits<std::int16_t>::max();
  switch (kind) {
    case Kind::Key:
      e.code = static_cast<UINT>(*f.Integer("Key", 1, 254, true));
      // Without Down this stays empty, which Post takes as a full press and not as a key held or
      // let go.
      e.down = f.Boolean("Down");
      break;
    case Kind::Text:
      e.text = Utf8ToUtf16(f.Text("Text"));
      break;
    case Kind::MouseMove:
      e.x = static_cast<int>(*f.Integer("X", kShortLow, kShortHigh, true));
      e.y = static_cast<int>(*f.Integer("Y", kShortLow, kShortHigh, true));
      break;
    case Kind::MouseButton: {
      // The engine's button numbers are the buttons' virtual keys.
      e.code = static_cast<UINT>(*f.Integer("Button", 1, 6, true));
      // 3 lies inside the range but is the virtual key for Cancel, not a mouse button.
      if (e.code == 3) f.Fail("Button must be 1, 2, 4, 5 or 6");
      e.down = f.Boolean("Down");
      const auto x = f.Integer("X", kShortLow, kShortHigh, false);
      const auto y = f.Integer("Y", kShortLow, kShortHigh, false);
      // Post tests X alone and then trusts Y to be there.
      if (x.has_value() != y.has_value()) f.Fail("needs both X and Y, or neither");
      if (x) e.x = static_cast<int>(*x), e.y = static_cast<int>(*y);
      break;
    }
    case Kind::Wheel:
      e.distance = static_cast<int>(*f.Integer("Distance", kShortLow, kShortHigh, true));
      break;
  }
  return e;
}

// Only Turn is required. Missing keys take fixed defaults and not the values of an earlier entry,
// so an entry with nothing but Turn means pad 0, connected, with everything at rest.
PadEntry ReadPad(const Fields& f) {
  PadEntry e;
  e.turn = f.Turn();
  e.line = f.Line();
  e.index = static_cast<DWORD>(f.Integer("Index", 0, 3, false).value_or(0));
  e.connected = f.Boolean("Connected").value_or(true);
  e.buttons = static_cast<WORD>(f.Integer("Buttons", 0, 0xFFFF, false).value_or(0));
  e.leftTrigger = static_cast<BYTE>(f.Integer("LeftTrigger", 0, 255, false).value_or(0));
  e.rightTrigger = static_cast<BYTE>(f.Integer("RightTrigger", 0, 255, false).value_or(0));
  auto stick = [&](std::string_view key) {
    return static_cast<std::int16_t>(
        f.Integer(key, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), false)
            .value_or(0));
  };
  e.lx = stick("LX");
  e.ly = stick("LY");
  e.rx = stick("RX");
  e.ry = stick("RY");
  return e;
}

struct KindName {
  std::string_view name;
  std::optional<Kind> kind;  // none: a pad
  std::initializer_list<std::string_view> keys;
};

// The one place that ties an entry's name to its kind and its permitted keys. Turn is left out
// because Fields accepts it for all of them. A new row also needs a case in ReadInput and in Post.
const KindName kKinds[] = {
    {"Key", Kind::Key, {"Key", "Down"}},
    {"Text", Kind::Text, {"Text"}},
    {"MouseMove", Kind::MouseMove, {"X", "Y"}},
    {"MouseButton", Kind::MouseButton, {"Button", "Down", "X", "Y"}},
    {"Wheel", Kind::Wheel, {"Distance"}},
    {"Pad", std::nullopt, {"Index", "Connected", "Buttons", "LeftTrigger", "RightTrigger", "LX", "LY", "RX", "RY"}},
};

// Throws Bad at the first problem, when the script may be partly filled; Parse therefore passes in
// a scratch copy.
void ParseInto(std::string_view text, Script* script) {
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    std::string message(e.description());
    // The problem is reported on one line, so line breaks in the parser's text are removed.
    std::replace(message.begin(), message.end(), '\n', ' ');
    const auto line = e.source().begin.line;
    throw Bad{(line ? "line " + std::to_string(line) + ": " : std::string()) + message};
  }
  for (const auto& [key, node] : root) {
    const std::string name(key.str());
    const auto kind =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) { return k.name == name; });
    if (kind == std::end(kKinds)) throw Bad{Where(node) + "unknown entry " + name};
    const toml::array* array = node.as_array();
    // A single [Key] table is refused, since an entry must be able to repeat.
    if (!array || !array->is_array_of_tables()) throw Bad{Where(node) + name + " must be written as [[" + name + "]]"};
    for (const toml::node& element : *array) {
      const Fields fields(*element.as_table(), kind->name, kind->keys);
      if (kind->kind) {
        script->input.push_back(ReadInput(*kind->kind, fields));
      } else {
        script->pads.push_back(ReadPad(fields));
      }
    }
  }
  auto byTurn = [](const auto& a, const auto& b) { return a.turn != b.turn ? a.turn < b.turn : a.line < b.line; };
  std::stable_sort(script->input.begin(), script->input.end(), byTurn);
  std::stable_sort(script->pads.begin(), script->pads.end(), byTurn);
}

// The file's script, or an empty one after reporting why not.
std::shared_ptr<const Script> Load() {
  auto script = std::make_shared<Script>();
  const char* name = std::getenv("QUORVEL_SCRIPTED_INPUT");
  // No file was asked for, so the empty script is returned without a message.
  if (!name || !*name) return script;
  std::string problem;
  std::ifstream in(name, std::ios::binary);
  std::string text;
  if (!in) {
    problem = "cannot be read";
  } else {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    // tellg gives -1 when the size can't be found, for example on a stream that can't seek.
    if (size < 0) {
      problem = "cannot be read";
    } else if (static_cast<std::uint64_t>(size) > kMaxFileBytes) {
      problem = "is larger than 16 MiB";
    } else {
      text.resize(static_cast<std::size_t>(size));
      if (!in.read(text.data(), size)) problem = "cannot be read";
    }
  }
  // Parsing is tried only if reading worked, so a read problem isn't replaced by a parse error.
  if (problem.empty() && !Parse(text, script.get(), &problem)) *script = Script{};
  if (!problem.empty()) {
    std::fprintf(stderr, "Scripted input %s: %s; no scripted input\n", name, problem.c_str());
    std::fflush(stderr);
  }
  return script;
}

// The lock guards the script, the idle count and the position. The two atomics can be read without
// it, which keeps the idle check cheap.
struct Player {
  std::mutex lock;
  std::atomic<bool> loaded{false};
  std::shared_ptr<const Script> script;
  std::int64_t idle = 0;  // times the window's thread found its queue empty
  std::size_t next = 0;   // the next input entry to post
  // Becomes false once the last input entry has been taken; only Install can set it again.
  std::atomic<bool> hasInput{false};
};

Player& GetPlayer() {
  static Player player;
  return player;
}

// The caller holds the player's lock. Playback starts again from the first turn, while anyone
// still holding the old script keeps it alive through the shared pointer.
void Install(Player& p, std::shared_ptr<const Script> script) {
  p.script = std::move(script);
  p.loaded = true;
  p.idle = 0;
  p.next = 0;
  p.hasInput = !p.script->input.empty();
}

HWND FirstTopLevelWindow() {
  using namespace win32window;
  State& s = GetState();
  std::lock_guard guard(s.mutex);
  if (s.zorder.empty()) return nullptr;
  // Handles grow with creation, so the smallest is the oldest window.
  return *std::min_element(s.zorder.begin(), s.zorder.end(), [](HWND a, HWND b) {
    return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
  });
}

void Post(HWND window, const InputEntry& e) {
  switch (e.kind) {
    case Kind::Key:
      if (e.down) {
        WindowTest::PostKey(window, e.code, *e.down);
      } else {
        WindowTest::PressKey(window, e.code);
      }
      break;
    case Kind::Text:
      WindowTest::PostText(window, e.text);
      break;
    case Kind::MouseMove:
      WindowTest::PostMouseMove(window, *e.x, *e.y);
      break;
    case Kind::MouseButton: {
      POINT at{e.x.value_or(0), e.y.value_or(0)};
      // No position was given, so the click goes to where the cursor is when the entry is posted.
      // The cursor is in screen coordinates and has to be converted to the window's.
      if (!e.x) {
        GetCursorPos(&at);
        ScreenToClient(window, &at);
      }
      if (e.down) {
        WindowTest::PostMouseButton(window, e.code, *e.down, at.x, at.y);
      } else {
        // No Down means a whole click: press and release at the same point.
        WindowTest::PostMouseButton(window, e.code, true, at.x, at.y);
        WindowTest::PostMouseButton(window, e.code, false, at.x, at.y);
      }
      break;
    }
    case Kind::Wheel:
      WindowTest::PostMouseWheel(window, e.distance);
      break;
  }
}

}  // namespace

// *script is replaced only on success, and error may be null.
bool Parse(std::string_view text, Script* script, std::string* error) {
  Script parsed;
  try {
    ParseInto(text, &parsed);
  } catch (const Bad& bad) {
    if (error) *error = bad.message;
    // Running out of memory on a big file becomes an ordinary failure; other exceptions pass
    // through to the caller.
    return false;
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    return false;
  }
  *script = std::move(parsed);
  return true;
}

std::shared_ptr<const Script> Current() {
  Player& p = GetPlayer();
  std::lock_guard guard(p.lock);
  // The file is read under the lock, so two threads asking at once read it only once. The returned
  // pointer stays good after a Reload.
  if (!p.loaded) Install(p, Load());
  return p.script;
}

void Reload() {
  // Read before taking the lock, so that other threads aren't held up by the file.
  auto script = Load();
  Player& p = GetPlayer();
  std::lock_guard guard(p.lock);
  Install(p, std::move(script));
}

}  // namespace ScriptedInput

namespace win32window {

// Returns true when at least one entry was posted. A false result may mean that there is no
// script, no window, a different thread, or simply nothing due yet.
bool ScriptedUserOnIdle() {
  using namespace ScriptedInput;
  Player& p = GetPlayer();
  // Cheap when there is nothing to post; the first call reads the file.
  if (!p.loaded) Current();
  if (!p.hasInput) return false;
  const HWND window = FirstTopLevelWindow();
  // Only the thread that owns the window counts turns; other threads running idle must not move
  // the script forward.
  if (!window || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return false;
  std::vector<InputEntry> due;
  {
    std::lock_guard guard(p.lock);
    const auto& input = p.script->input;
    // Counted before the comparison, so Turn 1 is due at the first idle moment. With turns 1, 1
    // and 3, the first call posts two entries, the second none and the third the last one.
    ++p.idle;
    while (p.next < input.size() && input[p.next].turn <= p.idle) due.push_back(input[p.next++]);
    if (p.next == input.size()) p.hasInput = false;
  }
  // The entries were copied out, so the player's lock isn't held while the window functions run.
  for (const auto& e : due) Post(window, e);
  return !due.empty();
}

}  // namespace win32window
