#pragma once
// Helpers shared by the runtime's tests.
#include <gtest/gtest.h>
#include <unistd.h>
#include <climits>
#include <string>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include "runtime/LuaSetup.h"

namespace testsupport {

// The fixture folders below tests/data (tests run from the tests folder).
inline std::string DataDir(const std::string& name) {
  char buf[PATH_MAX];
  const std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
  return cwd + "/data/" + name;
}

// Makes a folder the working directory for the life of the object.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) {
    char buf[PATH_MAX];
    previous_ = getcwd(buf, sizeof buf) ? buf : ".";
    ok_ = chdir(dir.c_str()) == 0;
  }
  ~WorkingDirectory() {
    if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "could not return to " << previous_;
  }
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

// A Lua state prepared as the engine prepares the states of games.
class EngineLua {
 public:
  EngineLua() : L(luaL_newstate()) { SetupLuaState(L); }
  ~EngineLua() { lua_close(L); }
  EngineLua(const EngineLua&) = delete;
  EngineLua& operator=(const EngineLua&) = delete;

  // Runs a chunk; the error text, or "" on success.
  std::string Run(const std::string& chunk) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      const char* e = lua_tostring(L, -1);
      std::string text = e ? e : "(error is not text)";
      lua_pop(L, 1);
      return text;
    }
    return "";
  }

  lua_State* L;
};

}  // namespace testsupport

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>
#include "win32/Loader.h"

namespace testsupport {

// Collects what is written to a standard stream while alive.
class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& stream) : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}
  ~StreamCapture() { stream_.rdbuf(previous_); }
  std::string Text() const { return buffer_.str(); }

 private:
  std::ostream& stream_;
  std::stringstream buffer_;
  std::streambuf* previous_;
};

// The recording systems of the test system library.
struct TestSystems {
  TestSystems() {
    HMODULE lib = LoadLibraryA("RuntimeTestSystems.dll");
    if (!lib) throw std::runtime_error("RuntimeTestSystems.dll is missing beside the test");
    log = GetProcAddressAs<std::vector<std::string>* (*)()>(lib, "TestSystemsLog")();
    act = GetProcAddressAs<void (*)(const char*, const char*, int)>(lib, "TestSystemsAct");
    GetProcAddressAs<void (*)()>(lib, "TestSystemsReset")();
  }
  // The log entries that start with a prefix ("Update:" ...), in order.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& entry : *log) {
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry.substr(prefix.size()));
    }
    return out;
  }

  std::vector<std::string>* log;
  void (*act)(const char* label, const char* what, int frame);
};

}  // namespace testsupport
