#pragma once
// Version checks over VerifyVersionInfoW.
#include "win32/Types.h"

// Whether the system is at least major.minor with at least that service
// pack (versions compare as major, then minor, then service pack).
PLATFORM_API bool IsWindowsVersionOrGreater(WORD majorVersion, WORD minorVersion, WORD servicePackMajor);
