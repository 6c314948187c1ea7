#pragma once
// DirectWrite as the renderer and the engine's text use it, laid out with
// Pango.
#include "d2d/Api.h"
#include "win32/Types.h"
#include "win32/Unknown.h"

enum DWRITE_FACTORY_TYPE : UINT {
  // One factory for the whole process: every call gives the same object.
  DWRITE_FACTORY_TYPE_SHARED = 0,
  // A factory of its own for each call.
  DWRITE_FACTORY_TYPE_ISOLATED = 1,
};

struct IDWriteFactory : IUnknown {};
QUORVEL_INTERFACE_ID(IDWriteFactory, "798DB64C-8573-4016-A3E0-6EB2DBD7ACC5");

// E_INVALIDARG for an unknown type, E_POINTER for a null out, E_NOINTERFACE
// for an IID that is not the factory's.
extern "C" D2D1_API HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory);
