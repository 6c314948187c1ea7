#pragma once
// Imports an FBX scene and cooks it into a cooked model file.
#include "win32/Bstr.h"
#include "win32/Unknown.h"
#include "Rendering/Forward.h"
#include "Rendering/Types.h"

namespace Rendering {

// GetMeshName, GetMaterialName and GetAnimationName: index == count gives
// S_FALSE, a greater one E_INVALIDARG; a null out gives S_OK and nothing
// else; otherwise a new BSTR that the caller frees.
struct IModelBuilder : IUnknown {
  // 3: a MODEL_TYPE (a plain value).
  virtual UINT32 GetModelType() = 0;
  // 4: MODEL_TYPE values only, else E_NOTIMPL.
  virtual HRESULT SetModelType(UINT32 type) = 0;
  // 5: a PHYSICS_MODE (a plain value).
  virtual UINT32 GetPhysicsMode() = 0;
  // 6: PHYSICS_MODE_NONE or PHYSICS_MODE_TRIANGLE, else E_NOTIMPL.
  virtual HRESULT SetPhysicsMode(UINT32 mode) = 0;
  // 7: imports the FBX file; E_INVALIDARG for a null path.
  virtual HRESULT Load(LPCWSTR path) = 0;
  // 8
  virtual HRESULT GetMeshName(UINT32 index, BSTR* out) = 0;
  // 9: E_INVALIDARG for index >= the mesh count.
  virtual HRESULT SelectMesh(UINT32 index) = 0;
  // 10
  virtual HRESULT SetAnimationSampleCount(UINT32 count) = 0;
  // 11, 12
  virtual HRESULT GetMaterialName(UINT32 index, BSTR* out) = 0;
  virtual HRESULT GetAnimationName(UINT32 index, BSTR* out) = 0;
  // 13
  virtual HRESULT HasMaterialTexture(UINT32 index, BOOL* out) = 0;
  // 14: the asset (or null) replaces the material's texture.
  virtual HRESULT SetMaterialTexture(UINT32 index, IAsset* texture) = 0;
  // 15: the texture asset with a reference added, or null.
  virtual HRESULT GetMaterialTexture(UINT32 index, IAsset** out) = 0;
  // 16: E_POINTER for null, else E_NOTIMPL.
  virtual HRESULT Reserved(void* argument) = 0;
  // 17: cooks by model type and saves (a skinned cook saves nothing).
  virtual HRESULT CookAndSave(LPCWSTR path) = 0;
  // 18: the FBX file of the animation-set cook.
  virtual HRESULT SetAnimationPath(LPCWSTR path) = 0;
  // 19: saves the content without cooking.
  virtual HRESULT SaveContent(LPCWSTR path) = 0;

 protected:
  // 20
  virtual ~IModelBuilder() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::IModelBuilder, "C6897A07-69BA-4A8C-9B2A-0064E6A0AA1F");
