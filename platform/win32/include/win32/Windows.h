#pragma once
// Everything of the platform core.
#include "win32/Types.h"
#include "win32/Guid.h"
#include "win32/Unknown.h"
#include "win32/ComPtr.h"
#include "win32/Text.h"
#include "win32/Bstr.h"
#include "win32/Errors.h"
#include "win32/Loader.h"
#include "win32/Clock.h"
#include "win32/KnownFolders.h"
#include "win32/Shell.h"
#include "win32/Window.h"
