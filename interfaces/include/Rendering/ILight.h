#pragma once
// One directional, point or spot light. Set the type first: the other setters
// check against the type held at the time of the call.
#include "Rendering/IRenderObject.h"

namespace Rendering {

struct ILight : IRenderObject {
  // 4: a LightType value; above 2 gives E_INVALIDARG and keeps the old type.
  virtual HRESULT SetType(UINT32 type) = 0;
  // 5-7: four floats each.
  virtual HRESULT SetAmbient(const Float4* colour) = 0;
  virtual HRESULT SetDiffuse(const Float4* colour) = 0;
  virtual HRESULT SetSpecular(const Float4* colour) = 0;
  // 8: w becomes 0.
  virtual HRESULT SetAttenuation(const Float3* attenuation) = 0;
  // 9: E_INVALIDARG for a directional light.
  virtual HRESULT SetPosition(const Float3* position) = 0;
  // 10: E_INVALIDARG for a point light.
  virtual HRESULT SetDirection(const Float3* direction) = 0;
  // 11: E_INVALIDARG unless the light is a spot light.
  virtual HRESULT SetSpot(const Float3* spot) = 0;

 protected:
  ~ILight() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::ILight, "32FC22AD-76A0-4C06-B2A6-258F32F019B1");
