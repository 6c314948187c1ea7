#pragma once
// The member of a scene that owns its static models, debug lines and lights,
// with the Direct3D objects that draw them, and records the opaque,
// translucent and debug-lines passes of each camera. The passes run at once
// on several jobs; they only read the tables, and every buffer they write is
// mapped with discard on the job's own deferred context.
#include <unordered_map>
#include "Rendering/IRenderEffect.h"
#include "assets/StaticModel.h"
#include "d3d11/D3D11.h"
#include "debug/DebugLines.h"
#include "lighting/Light.h"
#include "lighting/PhongIllumination.h"
#include "scene/ModelPassStates.h"
#include "win32/ComPtr.h"

class QCamera;
class Scene;

struct StaticModelEntry {
  Rendering::Float4x3 world;
  ComPtr<StaticModel> model;
  ComPtr<Rendering::IRenderEffect> effect;
  PhongMaterial material;
  bool outline = false;
};

struct DebugLinesEntry {
  Rendering::Float4x3 world;
  ComPtr<DebugLines> lines;
};

using StaticTable = std::unordered_map<SceneHandle, StaticModelEntry>;
using DebugLinesTable = std::unordered_map<SceneHandle, DebugLinesEntry>;

class StaticSceneManager {
 public:
  explicit StaticSceneManager(Scene* scene) : scene_(scene) {}
  StaticSceneManager(const StaticSceneManager&) = delete;
  StaticSceneManager& operator=(const StaticSceneManager&) = delete;

  // Shaders, layouts, states, the object buffer and the lighting buffers;
  // once, from the scene's constructor.
  HRESULT Initialize();

  // The per-pass state and the lights; the first call of each pass job.
  HRESULT SetupPass(ID3D11DeviceContext* context, const QCamera& camera) const;
  // The outlines of the flagged entries, then every entry lit.
  HRESULT DrawOpaqueTable(ID3D11DeviceContext* context, const StaticTable& table) const;
  // Every entry lit, far to near.
  HRESULT DrawTranslucentTable(ID3D11DeviceContext* context, const StaticTable& table, const QCamera& camera) const;
  HRESULT DrawDebugLines(ID3D11DeviceContext* context, const DebugLinesTable& table) const;

  // The table of a static model kind (5 to 8), else null.
  StaticTable* TableOf(UINT32 kind);
  const StaticTable& Terrain() const { return terrain_; }
  const StaticTable& Scenery() const { return scenery_; }
  const StaticTable& Dynamic() const { return dynamic_; }
  const StaticTable& Translucent() const { return translucent_; }
  DebugLinesTable& DebugLinesEntries() { return debugLines_; }
  const DebugLinesTable& DebugLinesEntries() const { return debugLines_; }
  // Also lights the skinned models.
  LightTable& Lights() { return lights_; }
  const LightTable& Lights() const { return lights_; }

  // The scene's ambient colour.
  Rendering::Float4 Ambient() const { return ambient_; }
  void SetAmbient(const Rendering::Float4& colour) { ambient_ = colour; }

  // For inspection.
  ID3D11SamplerState* Sampler() const { return sampler_.Get(); }
  ID3D11RasterizerState* CullBackState() const { return cullBack_.Get(); }
  ID3D11RasterizerState* CullFrontState() const { return cullFront_.Get(); }
  ID3D11RasterizerState* CullNoneState() const { return cullNone_.Get(); }
  ID3D11Buffer* ObjectBuffer() const { return objectBuffer_.Get(); }
  const PhongIllumination& Lighting() const { return lighting_; }

 private:
  HRESULT LoadShaders();
  HRESULT CreateStates();
  HRESULT CreateObjectBuffer();
  HRESULT UpdateLights(ID3D11DeviceContext* context, const QCamera& camera) const;
  HRESULT SetObjectTransform(ID3D11DeviceContext* context, const Rendering::Float4x3& world) const;
  // Material, object transform and draw of one lit entry, inside its effect.
  HRESULT DrawLit(ID3D11DeviceContext* context, const StaticModelEntry& entry, bool bindShadersAgain) const;
  void UseStaticPrograms(ID3D11DeviceContext* context) const;

  Rendering::Float4 ambient_{0.3f, 0.3f, 0.3f, 1.0f};
  float lightingFactors_[2] = {0.5f, 1.0f};
  Scene* const scene_;
  StaticTable terrain_;
  StaticTable scenery_;
  StaticTable dynamic_;
  StaticTable translucent_;
  DebugLinesTable debugLines_;
  LightTable lights_;
  ComPtr<ID3D11VertexShader> staticVS_, outlineVS_, debugVS_;
  ComPtr<ID3D11PixelShader> staticPS_, outlinePS_, debugPS_;
  ComPtr<ID3D11InputLayout> staticLayout_, outlineLayout_, debugLayout_;
  ComPtr<ID3D11RasterizerState> cullBack_, cullFront_, cullNone_;
  ComPtr<ID3D11SamplerState> sampler_;
  ComPtr<ID3D11Buffer> objectBuffer_;
  PhongIllumination lighting_;
};
