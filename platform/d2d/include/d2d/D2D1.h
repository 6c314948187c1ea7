#pragma once
// Direct2D 1.1 as the renderer and the engine's 2D drawing use it, drawn with
// Cairo into the software device's textures.
#include "d2d/Api.h"
#include "d3d11/Dxgi.h"
#include "win32/Types.h"
#include "win32/Unknown.h"

// Results of Direct2D calls.
constexpr HRESULT D2DERR_WRONG_STATE = MakeHResult(0x88990001u);
constexpr HRESULT D2DERR_NOT_INITIALIZED = MakeHResult(0x88990002u);
constexpr HRESULT D2DERR_UNSUPPORTED_OPERATION = MakeHResult(0x88990003u);
constexpr HRESULT D2DERR_UNSUPPORTED_PIXEL_FORMAT = MakeHResult(0x88982F80u);
constexpr HRESULT D2DERR_BAD_NUMBER = MakeHResult(0x88990011u);
constexpr HRESULT D2DERR_WRONG_FACTORY = MakeHResult(0x88990012u);
constexpr HRESULT D2DERR_POP_CALL_DID_NOT_MATCH_PUSH = MakeHResult(0x88990019u);
constexpr HRESULT D2DERR_PUSH_POP_UNBALANCED = MakeHResult(0x8899001Cu);
constexpr HRESULT D2DERR_WRONG_RESOURCE_DOMAIN = MakeHResult(0x88990015u);

// --- Factories -----------------------------------------------------------------

enum D2D1_FACTORY_TYPE : UINT {
  D2D1_FACTORY_TYPE_SINGLE_THREADED = 0,
  D2D1_FACTORY_TYPE_MULTI_THREADED = 1,
};

enum D2D1_DEBUG_LEVEL : UINT {
  D2D1_DEBUG_LEVEL_NONE = 0,
  D2D1_DEBUG_LEVEL_ERROR = 1,
  D2D1_DEBUG_LEVEL_WARNING = 2,
  D2D1_DEBUG_LEVEL_INFORMATION = 3,
};

struct D2D1_FACTORY_OPTIONS {
  D2D1_DEBUG_LEVEL debugLevel;
};

struct ID2D1Factory;

// Every Direct2D object belongs to the factory that made it.
struct ID2D1Resource : IUnknown {
  virtual void GetFactory(ID2D1Factory** factory) = 0;
};
QUORVEL_INTERFACE_ID(ID2D1Resource, "FC1AF255-5562-4D60-948B-7B3019A87CEE");

struct ID2D1Factory : IUnknown {};
QUORVEL_INTERFACE_ID(ID2D1Factory, "E3F85EB5-45CC-4F2B-BB69-2BE4F93D8CCA");

struct ID2D1Factory1 : ID2D1Factory {};
QUORVEL_INTERFACE_ID(ID2D1Factory1, "B62BF1C1-B352-49A1-943C-D25B11DF910C");

// The lock of a multi-threaded factory. Enter may be called again on the
// thread that holds it; each Enter needs its Leave. A single-threaded factory
// has no lock: Enter and Leave do nothing.
struct ID2D1Multithread : IUnknown {
  virtual BOOL GetMultithreadProtected() const = 0;
  virtual void Enter() = 0;
  virtual void Leave() = 0;
};
QUORVEL_INTERFACE_ID(ID2D1Multithread, "A6BE405E-1EFB-418E-9248-623358992FDF");

// E_INVALIDARG for an unknown type or debug level, E_POINTER for a null out,
// E_NOINTERFACE for an IID that is not a factory's.
extern "C" D2D1_API HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid,
                                              const D2D1_FACTORY_OPTIONS* options, void** factory);

template <typename Factory>
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, Factory** factory) {
  return D2D1CreateFactory(factoryType, uuid_of<Factory>(), nullptr, reinterpret_cast<void**>(factory));
}

template <typename Factory>
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, const D2D1_FACTORY_OPTIONS& options, Factory** factory) {
  return D2D1CreateFactory(factoryType, uuid_of<Factory>(), &options, reinterpret_cast<void**>(factory));
}
