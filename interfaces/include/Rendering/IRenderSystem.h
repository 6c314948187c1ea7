#pragma once
// The render system: the game window, the device, the scene list and the
// factory of every render object. One object also implements IAssetCooker
// (reached by QueryInterface or GetAssetCooker) and IShaderLoader (reached only
// by GetShaderLoader).
#include <string>
#include "Rendering/IRenderObject.h"
#include "Rendering/WindowHandler.h"

// Creation description, copied by RenderSystemCreate.
struct RenderSystemDesc {
  IDXGIAdapter2* adapter;  // may be null in windowed mode
  IDXGIOutput1* output;    // optional
  UINT32 reserved;         // the graphics system writes 1; not read
  UINT32 refreshNumerator;
  UINT32 refreshDenominator;
  UINT32 sampleCount;  // initial; the quality setting chooses the one used
  UINT32 sampleQuality;
  UINT32 width;  // requested client size in pixels
  UINT32 height;
  BYTE fullscreen;  // non-zero: start in exclusive full screen
  BYTE padding[3];
};
static_assert(sizeof(RenderSystemDesc) == 48 && offsetof(RenderSystemDesc, reserved) == 16 &&
              offsetof(RenderSystemDesc, width) == 36 && offsetof(RenderSystemDesc, fullscreen) == 44);

namespace Rendering {

struct IRenderSystem : IUnknown {
  // 3: builds window, device and swap chain; 0x8007139F the second time.
  virtual HRESULT Initialize(lua_State* L) = 0;
  // 4: E_NOTIMPL.
  virtual HRESULT Reserved4() = 0;
  // 5: draws every listed scene and presents.
  virtual HRESULT RenderFrame() = 0;
  // 6: modal yes/no prompt over the game window; true for yes.
  virtual bool ConfirmPrompt(const std::u16string& question, const std::u16string& yes, const std::u16string& no) = 0;
  // 7: forgets every cached texture and model; objects in use stay alive.
  virtual void ClearCache() = 0;
  // 8, 9
  virtual bool IsOccluded() = 0;
  virtual bool IsFullscreen() = 0;
  // 10
  virtual HRESULT SetFullscreen(bool on) = 0;
  // 11: an asset for the first `length` bytes of the URI text; E_POINTER for a
  // null text or out, the URI parser's failure for text that is not a URI.
  virtual HRESULT CreateAsset(UINT32 length, const char* uri, IAsset** out) = 0;
  // 12, 13: the render system's own facets with a reference added.
  virtual HRESULT GetAssetCooker(IAssetCooker** out) = 0;
  virtual HRESULT GetShaderLoader(IShaderLoader** out) = 0;
  // 14
  virtual HRESULT CreateScene(IScene** out) = 0;
  // 15: fieldOfViewOrSize is the vertical field of view (radians) of a
  // perspective camera or the view height of an orthographic one; E_INVALIDARG
  // for a null viewport or placement.
  virtual HRESULT CreateCamera(const D3D11_VIEWPORT* viewport, const Float4x3* placement, bool perspective,
                               float fieldOfViewOrSize, float nearZ, float farZ, ICamera** out) = 0;
  // 16-19
  virtual HRESULT CreateHudObject(IHudObject** out) = 0;
  virtual HRESULT CreateDebugLines(IDebugLines** out) = 0;
  virtual HRESULT CreateParticleSystem(IParticleSystem** out) = 0;
  virtual HRESULT CreateLight(ILight** out) = 0;
  // 20, 21: through the asset cache (one object per URI text while in use;
  // skinned models are new every time). LoadModel gives E_INVALIDARG for a
  // null out.
  virtual HRESULT LoadTexture(IAsset* asset, ITexture2D** out) = 0;
  virtual HRESULT LoadModel(IAsset* asset, IModel** out) = 0;
  // 22: 0x8007139F before Initialize.
  virtual HRESULT GetBackBufferSize(PixelSize* out) = 0;
  // 23: E_NOTIMPL.
  virtual HRESULT Reserved23() = 0;
  // 24: message 0 means every message; handles count up from 0 and are never reused.
  virtual HRESULT AddWindowHandler(UINT32 message, WindowHandlerProc handler, void* context, WindowCleanupProc cleanup,
                                   UINT64* handle) = 0;
  // 25: runs the clean-up; S_FALSE for an unknown handle.
  virtual HRESULT RemoveWindowHandler(UINT64 handle) = 0;
  // 26: dispatches every waiting message; true when the window is gone (quit).
  virtual bool PumpMessages() = 0;
  // 27: null before Initialize.
  virtual HWND GetWindowHandle() = 0;
  // 28-30: the scene list, drawn in ascending key order.
  virtual HRESULT AddScene(IScene* scene, float order) = 0;
  virtual HRESULT RemoveScene(IScene* scene) = 0;
  virtual HRESULT SetSceneOrder(IScene* scene, float order) = 0;
  // 31: not counted; E_INVALIDARG for null.
  virtual HRESULT SetPhysics(physx::PxPhysics* physics) = 0;
  // 32: the shared DirectWrite factory with a reference added (null before Initialize).
  virtual HRESULT GetTextFactory(IDWriteFactory** out) = 0;

 protected:
  ~IRenderSystem() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IRenderSystem, "FCDAD2AC-6A73-4D9B-8D24-DD9D7E27106A");

// The renderer's export "RenderSystemCreate": E_POINTER for a null out;
// E_INVALIDARG for a full-screen description without adapter or refresh rate.
using RenderSystemCreateFn = HRESULT (*)(const RenderSystemDesc* desc, Rendering::IRenderSystem** out);
