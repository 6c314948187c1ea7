#pragma once
// The user-facing platform services: message boxes, file dialogs, the
// clipboard, opening documents and the debugger check. One provider serves
// them; the default is headless, tests install their own.
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "win32/Types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_DEFMASK = 0x00000F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

struct FileDialogFilter {
  std::string name;     // "Levels"
  std::string pattern;  // "*.json;*.toml"
};

struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::string initialFolder;
  std::string defaultName;
  std::vector<FileDialogFilter> filters;
};

class PLATFORM_API ShellProvider {
 public:
  virtual ~ShellProvider();
  // Returns the button pressed (IDOK ...).
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
  // The chosen path, or nothing when cancelled.
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request);
  virtual void SetClipboardText(const std::string& text);
  virtual std::string GetClipboardText();
  // Opens a document with its associated program; false when refused.
  virtual bool OpenDocument(const std::string& path);
  virtual bool IsDebuggerPresent();

 private:
  std::string clipboard_;
};

// The default button of a message box type: what a headless box answers.
PLATFORM_API int DefaultMessageBoxButton(UINT type);

// Installs a provider (null restores the headless one); returns the old one.
PLATFORM_API std::shared_ptr<ShellProvider> SetShellProvider(std::shared_ptr<ShellProvider> provider);
PLATFORM_API ShellProvider& CurrentShellProvider();

PLATFORM_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
PLATFORM_API BOOL IsDebuggerPresent();
PLATFORM_API void OutputDebugStringA(LPCSTR text);
PLATFORM_API void OutputDebugStringW(LPCWSTR text);

// Opens a document or address with the provider's OpenDocument; the verb must
// be "open" (or null). Above 32 on success, SE_ERR_ACCESSDENIED when refused.
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
PLATFORM_API HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                     int show);

// Ends the process at once with the status: no clean-up, no exit handlers.
// The status a parent sees is the code's low byte.
[[noreturn]] PLATFORM_API void ExitProcess(UINT code);

// A console for the standard streams. The process's own terminal serves as
// the console here, so the streams are left where they are.
PLATFORM_API BOOL AllocConsole();
