/*
 * Keeps a last error code for each thread and turns HRESULT values into English text.
 * SystemMessageText is the plain lookup: it returns the table's sentence with a Windows line
 * ending, or an empty string for a code it doesn't know. ErrorMessageText builds on it, removes
 * the line ending and falls back to a text made from the number, so its result is never empty. The
 * message table doesn't change once built; the thread's error code is the only state here that
 * does.
 */
#include <cstdio>
#include <unordered_map>
#include "win32/Errors.h"

namespace {
// Each thread has its own copy, starting at 0, so a failure on one thread can't overwrite the code
// another is about to read, and no lock is needed.
thread_local DWORD lastError = 0;

const std::unordered_map<std::uint32_t, const char*>& Messages() {
  // Built on the first call; C++ makes other threads wait for that one-time setup, and later
  // look-ups only read. The keys are unsigned because failure HRESULTs are negative as signed
  // numbers.
  static const std::unordered_map<std::uint32_t, const char*> table = {
      {0x00000000u, "The operation completed successfully."},
      {0x00000001u, "Incorrect function."},
      {0x8000000Bu, "The operation attempted to access data outside the valid range"},
      {0x80004001u, "Not implemented"},
      {0x80004002u, "No such interface supported"},
      {0x80004003u, "Invalid pointer"},
      {0x80004004u, "Operation aborted"},
      {0x80004005u, "Unspecified error"},
      {0x8000FFFFu, "Catastrophic failure"},
      {0x80010106u, "Cannot change thread mode after it is set."},
      {0x80040110u, "Class does not support aggregation (or class object is remote)"},
      {0x80040111u, "ClassFactory cannot supply requested class"},
      {0x80040154u, "Class not registered"},
      {0x800401F0u, "CoInitialize has not been called."},
      {0x800401FBu, "Object is not registered"},
      {0x80070001u, "Incorrect function."},
      {0x80070002u, "The system cannot find the file specified."},
      {0x80070003u, "The system cannot find the path specified."},
      {0x80070005u, "Access is denied."},
      {0x80070006u, "The handle is invalid."},
      {0x80070008u, "Not enough memory resources are available to process this command."},
      {0x8007000Du, "The data is invalid."},
      {0x8007000Eu, "Not enough memory resources are available to complete this operation."},
      {0x8007001Du, "The system cannot write to the specified device."},
      {0x8007001Eu, "The system cannot read from the specified device."},
      {0x8007001Fu, "A device attached to the system is not functioning."},
      {0x80070026u, "Reached the end of the file."},
      {0x80070032u, "The request is not supported."},
      {0x80070050u, "The file exists."},
      {0x80070057u, "The parameter is incorrect."},
      {0x8007007Au, "The data area passed to a system call is too small."},
      {0x8007007Bu, "The filename, directory name, or volume label syntax is incorrect."},
      {0x8007007Eu, "The specified module could not be found."},
      {0x8007007Fu, "The specified procedure could not be found."},
      {0x80070091u, "The directory is not empty."},
      {0x800700B7u, "Cannot create a file when that file already exists."},
      {0x80070216u, "Arithmetic result exceeded 32 bits."},
      {0x80070459u, "No mapping for the Unicode character exists in the target multi-byte code page."},
      {0x8007048Fu, "The device is not connected."},
      {0x80070490u, "Element not found."},
      {0x800704C7u, "The operation was canceled by the user."},
      {0x8007139Fu, "The group or resource is not in the correct state to perform the requested operation."},
      {0x88982F04u, "The codec is in the wrong state."},
      {0x88982F05u, "The value is out of range."},
      {0x88982F0Cu, "The component is not initialized."},
      {0x88982F50u, "The component cannot be found."},
      {0x88982F51u, "The bitmap size is outside the valid range."},
      {0x88982F60u, "The image is unrecognized."},
      {0x88982F61u, "The image header is unrecognized."},
      {0x88982F62u, "The bitmap frame is missing."},
      {0x88982F80u, "The pixel format is not supported."},
      {0x88982F8Cu, "The buffer is too small."},
      {0x887A0001u, "The application made a call that is invalid. Either the parameters of the call or the state of some object was incorrect."},
      {0x887A0002u, "The object was not found. If calling IDXGIFactory::EnumAdaptes, there is no adapter with the specified ordinal."},
      {0x887A0004u, "The specified device interface or feature level is not supported on this system."},
      {0x887A0005u, "The GPU device instance has been suspended. Use GetDeviceRemovedReason to determine the appropriate action."},
      {0x887A0006u, "The GPU will not respond to more commands, most likely because of an invalid command passed by the calling application."},
      {0x887A0007u, "The GPU will not respond to more commands, most likely because some other application submitted invalid commands."},
      {0x887A000Au, "The GPU was busy at the moment when the call was made, and the call was neither executed nor scheduled."},
      {0x887A0020u, "An internal issue prevented the driver from carrying out the specified operation."},
      {0x887A0022u, "The requested functionality is not supported by the device or the driver."},
  };
  return table;
}
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

std::string SystemMessageText(HRESULT hr) {
  const auto& table = Messages();
  auto it = table.find(static_cast<std::uint32_t>(hr));
  // A bare Win32 code such as 5 is missing from the table, so it is tried again as 0x80070005,
  // which gives "Access is denied." Values above 0xFFFF are left alone because the conversion
  // keeps just the low 16 bits and could land on an unrelated message.
  if (it == table.end() && hr > 0 && hr <= 0xFFFF) {
    it = table.find(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(static_cast<DWORD>(hr))));
  }
  if (it == table.end()) return {};
  // A known code always yields at least the line ending, so an empty result can only mean that the
  // code is unknown. ErrorMessageText relies on this.
  return std::string(it->second) + "\r\n";
}

std::string ErrorMessageText(HRESULT hr) {
  std::string text = SystemMessageText(hr);
  if (!text.empty()) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  char buf[64];
  const auto code = static_cast<std::uint32_t>(hr);
  // Both ends are excluded: 0x80040201 gives "IDispatch error #1", while 0x80040200 itself is
  // reported as unknown.
  if (code > 0x80040200u && code < 0x80050000u) {
    std::snprintf(buf, sizeof buf, "IDispatch error #%u", code - 0x80040200u);
  } else {
    // Shows the code as it was passed in, not its converted form, and without leading zeros:
    // 0x1234 gives "Unknown error 0x1234".
    std::snprintf(buf, sizeof buf, "Unknown error 0x%0X", code);
  }
  return buf;
}
