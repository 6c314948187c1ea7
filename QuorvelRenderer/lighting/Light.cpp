/*
 * Stores the colours and vectors of one light and packs them into a shader record on request. The
 * type decides which vectors a setter accepts and which ones ToShaderRecord writes, so SetType has
 * to come before SetPosition, SetDirection or SetSpot. Colours and attenuation are accepted for
 * every type.
 */
#include "lighting/Light.h"
#include "RenderSystem.h"

namespace {
Rendering::Float4 WithZeroW(const Rendering::Float3& v) { return {v.x, v.y, v.z, 0.0f}; }
}  // namespace

HRESULT Light::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != uuid_of<IUnknown>() && riid != uuid_of<Rendering::IRenderObject>() &&
      riid != uuid_of<Rendering::ILight>())
    return E_NOINTERFACE;
  *out = static_cast<Rendering::ILight*>(this);
  AddRef();
  return S_OK;
}

HRESULT Light::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  *out = owner_;
  if (owner_) owner_->AddRef();
  return S_OK;
}

HRESULT Light::SetType(UINT32 type) {
  // Changing the type leaves the stored vectors alone: a position set on a point light is kept
  // while the light is directional and is used again once it becomes a spot.
  if (type > static_cast<UINT32>(LightType::Spot)) return E_INVALIDARG;
  type_ = static_cast<LightType>(type);
  return S_OK;
}

HRESULT Light::SetAmbient(const Rendering::Float4* colour) {
  if (!colour) return E_INVALIDARG;
  ambient_ = *colour;
  return S_OK;
}

HRESULT Light::SetDiffuse(const Rendering::Float4* colour) {
  if (!colour) return E_INVALIDARG;
  diffuse_ = *colour;
  return S_OK;
}

HRESULT Light::SetSpecular(const Rendering::Float4* colour) {
  if (!colour) return E_INVALIDARG;
  specular_ = *colour;
  return S_OK;
}

HRESULT Light::SetAttenuation(const Rendering::Float3* attenuation) {
  if (!attenuation) return E_INVALIDARG;
  attenuation_ = WithZeroW(*attenuation);
  return S_OK;
}

HRESULT Light::SetPosition(const Rendering::Float3* position) {
  // A directional light has no position, so the call fails and the stored value stays as it was.
  if (!position || type_ == LightType::Directional) return E_INVALIDARG;
  position_ = WithZeroW(*position);
  return S_OK;
}

HRESULT Light::SetDirection(const Rendering::Float3* direction) {
  if (!direction || type_ == LightType::Point) return E_INVALIDARG;
  direction_ = WithZeroW(*direction);
  return S_OK;
}

HRESULT Light::SetSpot(const Rendering::Float3* spot) {
  if (!spot || type_ != LightType::Spot) return E_INVALIDARG;
  spot_ = WithZeroW(*spot);
  return S_OK;
}

// The w components carry the kind of light, whatever w is stored in the members. A point light at
// (2, 3, 4) gives position (2, 3, 4, 1) and direction (0, 0, 0, 0). Only a spot light writes
// record.spot; for the other types the caller's default remains there.
void Light::ToShaderRecord(LightRecord& record) const {
  record.ambient = ambient_;
  record.diffuse = diffuse_;
  record.specular = specular_;
  record.attenuation = attenuation_;
  switch (type_) {
    case LightType::Directional:
      record.position = {0.0f, 0.0f, 0.0f, 0.0f};
      record.direction = {direction_.x, direction_.y, direction_.z, 0.0f};
      break;
    case LightType::Point:
      record.position = {position_.x, position_.y, position_.z, 1.0f};
      record.direction = {0.0f, 0.0f, 0.0f, 0.0f};
      break;
    case LightType::Spot:
      record.position = {position_.x, position_.y, position_.z, 1.0f};
      record.direction = {direction_.x, direction_.y, direction_.z, 1.0f};
      record.spot = {spot_.x, spot_.y, spot_.z, 0.0f};
      break;
  }
}
