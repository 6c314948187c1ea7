#pragma once
// A Lua state as the engine prepares it for these modules, run inside a
// temporary folder with its own home and XDG folders, and a scripted shell.
#include <optional>
#include <string>
#include <vector>
#include "win32/Shell.h"

struct lua_State;

// Records message boxes and dialog requests; answers dialogs from a queue.
class ScriptedShell : public ShellProvider {
 public:
  struct Box {
    bool ownerNull;
    std::string text;
    std::string caption;
    UINT type;
  };
  int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;

  std::vector<Box> boxes;
  std::vector<FileDialogRequest> dialogs;
  // Answers in order: a path, nothing (cancel), or "!throw" to fail.
  std::vector<std::optional<std::string>> answers;
};

class ScriptTestHost {
 public:
  ScriptTestHost();
  ~ScriptTestHost();
  ScriptTestHost(const ScriptTestHost&) = delete;
  ScriptTestHost& operator=(const ScriptTestHost&) = delete;

  lua_State* State() const noexcept { return L; }
  const std::string& Root() const noexcept { return root_; }
  ScriptedShell& Shell() noexcept { return *shell_; }

  // Runs the harness and then the case list of tests/data/<name>; returns
  // one message per failed expectation (empty when every case passed).
  std::vector<std::string> RunCases(const std::string& name);

 private:
  lua_State* L = nullptr;
  std::string root_;
  std::string previousDir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
  std::shared_ptr<ScriptedShell> shell_;
  std::shared_ptr<ShellProvider> previousShell_;
};
