/*
 * Forwards message boxes, document opening and the debugger check to a replaceable ShellProvider
 * kept in one process-wide slot guarded by a shared mutex. The stock provider works without a GUI:
 * it prints messages to stderr and answers with the default button, keeps clipboard text in memory
 * and reports that no file was chosen. The free functions fetch the provider under the lock, then
 * call it with the lock released.
 */
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include "win32/Shell.h"
#include "win32/Text.h"

namespace {
std::shared_mutex lock;
// Takes no lock itself, so callers must hold one.
std::shared_ptr<ShellProvider>& Slot() {
  static std::shared_ptr<ShellProvider> provider = std::make_shared<ShellProvider>();
  return provider;
}

// The returned copy keeps the provider alive during a call even if SetShellProvider replaces it
// meanwhile.
std::shared_ptr<ShellProvider> Current() {
  std::shared_lock guard(lock);
  return Slot();
}
}  // namespace

ShellProvider::~ShellProvider() = default;

int DefaultMessageBoxButton(UINT type) {
  static constexpr int kButtons[][3] = {
      {IDOK, IDOK, IDOK},                  // MB_OK
      {IDOK, IDCANCEL, IDOK},              // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
      {IDYES, IDNO, IDYES},                // MB_YESNO
      {IDRETRY, IDCANCEL, IDRETRY},        // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
  };
  const UINT kind = type & MB_TYPEMASK;
  if (kind > MB_CANCELTRYCONTINUE) return IDOK;
  const UINT def = (type & MB_DEFMASK) >> 8;
  // MB_YESNO with MB_DEFBUTTON2 gives row 4, column 1: IDNO. A fourth default button falls back to
  // the first.
  return kButtons[kind][def < 3 ? def : 0];
}

int ShellProvider::MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return DefaultMessageBoxButton(type);
}

std::optional<std::string> ShellProvider::FileDialog(const FileDialogRequest&) { return std::nullopt; }
void ShellProvider::SetClipboardText(const std::string& text) { clipboard_ = text; }
std::string ShellProvider::GetClipboardText() { return clipboard_; }
bool ShellProvider::OpenDocument(const std::string&) { return false; }

bool ShellProvider::IsDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The prefix is 10 characters long, and stol skips the blank after it. Zero means no tracer.
    if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
  }
  return false;
}

std::shared_ptr<ShellProvider> SetShellProvider(std::shared_ptr<ShellProvider> provider) {
  if (!provider) provider = std::make_shared<ShellProvider>();
  std::unique_lock guard(lock);
  // The swap leaves the previous provider in the parameter, which hands it to the caller instead
  // of destroying it under the lock.
  std::swap(Slot(), provider);
  return provider;
}

ShellProvider& CurrentShellProvider() {
  std::shared_lock guard(lock);
  return *Slot();
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return Current()->MessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return Current()->MessageBox(owner, text ? Utf16ToUtf8(text) : std::string(),
                               caption ? Utf16ToUtf8(caption) : std::string("Error"), type);
}

BOOL IsDebuggerPresent() { return Current()->IsDebuggerPresent() ? TRUE : FALSE; }

BOOL AllocConsole() { return TRUE; }

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, int) {
  const bool open = !verb || Utf16ToUtf8(verb) == "open";
  const bool opened = open && file && Current()->OpenDocument(Utf16ToUtf8(file));
  // Callers of ShellExecute take a value above 32 as success.
  return reinterpret_cast<HINSTANCE>(opened ? INT_PTR{42} : SE_ERR_ACCESSDENIED);
}

// Skips atexit handlers and static destructors.
void ExitProcess(UINT code) { ::_exit(static_cast<int>(code)); }
