/*
 * Tells whether the running Windows is at least a given version, through one VerifyVersionInfoW
 * call whose mask, built field by field, asks for greater-or-equal on the major, minor and service
 * pack numbers.
 */
#include "win32/VersionHelpers.h"
#include "win32/Window.h"

bool IsWindowsVersionOrGreater(WORD majorVersion, WORD minorVersion, WORD servicePackMajor) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = majorVersion;
  info.dwMinorVersion = minorVersion;
  info.wServicePackMajor = servicePackMajor;
  ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}
