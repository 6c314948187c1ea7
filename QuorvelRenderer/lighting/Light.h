#pragma once
// A directional, point or spot light of the render system. Its setters check
// against the type it holds at the time of the call; the lit passes pack it
// into a shader light record each pass.
#include "ImplRefcounting.h"
#include "Rendering/ILight.h"
#include "lighting/LightBlock.h"

class RenderSystem;

class Light final : public ImplRefcounting<Rendering::ILight> {
 public:
  // With its defaults; the owner is not counted.
  explicit Light(RenderSystem* owner) : owner_(owner) {}

  HRESULT QueryInterface(REFIID riid, void** out) override;
  HRESULT GetRenderSystem(Rendering::IRenderSystem** out) override;
  HRESULT SetType(UINT32 type) override;
  HRESULT SetAmbient(const Rendering::Float4* colour) override;
  HRESULT SetDiffuse(const Rendering::Float4* colour) override;
  HRESULT SetSpecular(const Rendering::Float4* colour) override;
  HRESULT SetAttenuation(const Rendering::Float3* attenuation) override;
  HRESULT SetPosition(const Rendering::Float3* position) override;
  HRESULT SetDirection(const Rendering::Float3* direction) override;
  HRESULT SetSpot(const Rendering::Float3* spot) override;

  // Fills a record that the caller has set to its defaults.
  void ToShaderRecord(LightRecord& record) const;

  LightType Type() const { return type_; }

 private:
  RenderSystem* const owner_;
  Rendering::Float4 ambient_{0.5f, 0.5f, 0.5f, 1.0f};
  Rendering::Float4 diffuse_{0.5f, 0.5f, 0.5f, 1.0f};
  Rendering::Float4 specular_{1.0f, 1.0f, 1.0f, 1.0f};
  Rendering::Float4 position_{0.0f, 0.0f, 0.0f, 0.0f};
  Rendering::Float4 direction_{0.0f, 0.0f, 0.0f, 0.0f};
  Rendering::Float4 spot_{0.0f, 0.0f, 0.0f, 0.0f};
  Rendering::Float4 attenuation_{1.0f, 0.25f, 0.0f, 0.0f};
  LightType type_ = LightType::Directional;
};
