// The exports through which the launcher and tools drive the engine.
#include <atomic>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <luabind/luabind.hpp>
#include "runtime/ComponentFactory.h"
#include "runtime/ConsoleLineQueue.h"
#include "foundation/Export.h"
#include "runtime/EngineContext.h"
#include "runtime/LuaSetup.h"
#include "runtime/VirtualConsole.h"
#include "win32/Bstr.h"
#include "win32/Loader.h"
#include "win32/Text.h"

// One byte that the renderer reads by name.
extern "C" {
QUORVEL_EXPORT std::atomic<std::uint8_t> GameCrashed{0};
}

namespace {
static_assert(sizeof(std::atomic<std::uint8_t>) == 1 && std::atomic<std::uint8_t>::is_always_lock_free,
              "GameCrashed is read as one plain byte by other libraries");

using ShowWendrakeFn = void (*)(const std::string*);

// While alive, the standard error stream writes into a capture buffer
// (always, or only when asked); its previous buffer comes back at the end.
class ErrorCapture {
 public:
  explicit ErrorCapture(bool redirect) : redirect_(redirect) {
    if (redirect_) {
      previous_ = std::cerr.rdbuf(capture_.rdbuf());
      std::cerr.clear();
    }
  }
  ~ErrorCapture() {
    if (redirect_) {
      std::cerr.rdbuf(previous_);
      std::cerr.clear();
    }
  }
  std::string Text() const { return capture_.str(); }

 private:
  bool redirect_;
  std::stringstream capture_;
  std::streambuf* previous_ = nullptr;
};

// Hands the crash text to the outside crash reporter, when it is there.
void ShowCrashReport(const std::string& text) {
  HMODULE wendrake = LoadLibraryA("Wendrake.dll");
  if (!wendrake) return;
  if (auto show = GetProcAddressAs<ShowWendrakeFn>(wendrake, "ShowWendrake")) show(&text);
}

// The error value as lua_tolstring gives it: text for strings and numbers.
std::string ErrorValueText(lua_State* L) {
  if (!L || lua_gettop(L) == 0) return {};
  if (lua_type(L, -1) != LUA_TSTRING && lua_type(L, -1) != LUA_TNUMBER) return {};
  std::size_t length = 0;
  lua_pushvalue(L, -1);  // lua_tolstring turns a number in place
  const char* text = lua_tolstring(L, -1, &length);
  std::string result(text, length);
  lua_pop(L, 1);
  return result;
}

void ReportFailure(const std::string& what, const std::string& message) {
  GameCrashed.exchange(1);
  std::cerr << what << std::endl
            << message << std::endl
            << "Failed to initialize engine" << std::endl
            << std::endl
            << std::endl;
}

// Runs the game module on a prepared state. Every failure is reported
// here: nothing is thrown to the export that called it.
void RunGame(lua_State* L, bool consoleMode) {
  ErrorCapture capture(!consoleMode);
  bool failed = false;
  try {
    RequireModule(L, "enginescript.dev_init");
    RequireModule(L, "game.game");
  } catch (const luabind::error& e) {
    lua_State* where = e.state() ? e.state() : L;
    const std::string message = ErrorValueText(where);
    if (lua_gettop(where) > 0) lua_pop(where, 1);
    ReportFailure(e.what(), message);
    failed = true;
  } catch (const std::exception& e) {
    ReportFailure(e.what(), std::string());
    failed = true;
  } catch (...) {
    ReportFailure("unknown exception", std::string());
    failed = true;
  }
  if (failed && !consoleMode) ShowCrashReport(capture.Text());
}

// The state a game or check runs in; null when its setup failed.
lua_State* NewPreparedState() {
  lua_State* L = luaL_newstate();
  if (!L) {
    std::cerr << "Failed to create a Lua state" << std::endl;
    return nullptr;
  }
  try {
    SetupLuaState(L);
    return L;
  } catch (const std::exception& e) {
    std::cerr << "Failed to set up the Lua state: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Failed to set up the Lua state" << std::endl;
  }
  lua_close(L);
  return nullptr;
}

struct HostedConsole {
  VirtualConsole out{ConsoleLineQueue::Instance()};
  VirtualConsole err{ConsoleLineQueue::Instance()};
};
}  // namespace

struct EngineContext {
  std::thread thread;
  lua_State* L = nullptr;
  std::shared_ptr<EngineContextControl> control;
};

extern "C" QUORVEL_EXPORT void InitializeEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Lives for the process: the streams write into it until exit.
    auto* console = new HostedConsole();
    std::cout.rdbuf(&console->out);
    std::cout.clear();
    std::cerr.rdbuf(&console->err);
    std::cerr.clear();
  });
}

extern "C" QUORVEL_EXPORT void EditorConsoleAppend(const char16_t* text) {
  if (!text) return;
  try {
    ConsoleLineQueue::Instance().Push(std::u16string(text));
  } catch (...) {
  }
}

extern "C" QUORVEL_EXPORT BSTR NextConsoleLine() {
  try {
    const std::u16string line = ConsoleLineQueue::Instance().Pop();
    return SysAllocStringLen(line.data(), static_cast<UINT>(line.size()));
  } catch (...) {
    return nullptr;
  }
}

extern "C" QUORVEL_EXPORT bool HasGameCrashed() { return GameCrashed.load() != 0; }

extern "C" QUORVEL_EXPORT void RunGameStandalone(bool consoleMode) {
  try {
    ComponentFactoryManager::Retain();
    RegisterBuiltinComponentFactories();
    if (lua_State* L = NewPreparedState()) {
      RunGame(L, consoleMode);
      lua_close(L);
    } else {
      GameCrashed.exchange(1);
    }
  } catch (const std::exception& e) {
    ReportFailure(e.what(), std::string());
  } catch (...) {
    ReportFailure("unknown exception", std::string());
  }
  ComponentFactoryManager::Release();
}

extern "C" QUORVEL_EXPORT EngineContext* StartEngineContext() {
  GameCrashed.exchange(0);
  lua_State* L = nullptr;
  try {
    ComponentFactoryManager::Retain();
    RegisterBuiltinComponentFactories();
    L = NewPreparedState();
    if (L) {
      auto context = std::make_unique<EngineContext>();
      context->L = L;
      context->control = std::make_shared<EngineContextControl>();
      context->thread = std::thread([L, control = context->control] {
        EngineContextControl::SetForThisThread(control);
        RunGame(L, true);
        EngineContextControl::SetForThisThread(nullptr);
      });
      return context.release();
    }
    GameCrashed.exchange(1);
  } catch (const std::exception& e) {
    std::cerr << "Failed to start an engine context: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Failed to start an engine context" << std::endl;
  }
  if (L) lua_close(L);
  ComponentFactoryManager::Release();
  return nullptr;
}

extern "C" QUORVEL_EXPORT void EndEngineContext(EngineContext* context) {
  if (!context) return;
  try {
    // The stop goes through the context's own record: the tool's thread
    // never touches the Lua state, nor a game that has ended.
    context->control->RequestStop();
    if (context->thread.joinable()) context->thread.join();
    ComponentFactoryManager::Release();
    lua_close(context->L);
    delete context;
    std::cout << "Session terminated" << std::endl;
  } catch (...) {
  }
}

extern "C" QUORVEL_EXPORT void PrepareScripts() {
  try {
    ErrorCapture capture(true);
    ComponentFactoryManager::Retain();
    RegisterBuiltinComponentFactories();
    bool failed = false;
    if (lua_State* L = NewPreparedState()) {
      std::string what, message;
      try {
        RequireModule(L, "enginescript.dev_init");
      } catch (const luabind::error& e) {
        // Read the error while the state still exists.
        what = e.what();
        message = ErrorValueText(e.state() ? e.state() : L);
        failed = true;
      } catch (const std::exception& e) {
        what = e.what();
        failed = true;
      }
      lua_close(L);
      if (failed) ReportFailure(what, message);
    } else {
      failed = true;
      GameCrashed.exchange(1);
    }
    ComponentFactoryManager::Release();
    if (failed) ShowCrashReport(capture.Text());
  } catch (...) {
  }
}
