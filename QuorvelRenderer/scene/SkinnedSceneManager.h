#pragma once
// The member of a scene that owns its skinned models, in five tables by
// bone influences per vertex, with the Direct3D objects that draw them, and
// records the skinned pass of each camera: table n with vertex shader
// variant n. Jobs of several cameras run the pass at once; they only read
// the tables, and every buffer they write is mapped with discard on the
// job's own deferred context.
#include <unordered_map>
#include "assets/SkinnedModel.h"
#include "d3d11/D3D11.h"
#include "lighting/PhongIllumination.h"
#include "scene/ModelPassStates.h"
#include "win32/ComPtr.h"

class QCamera;
class Scene;

struct SkinnedModelEntry {
  Rendering::Float4x3 world;
  ComPtr<SkinnedModel> model;
  PhongMaterial material;
};

using SkinnedTable = std::unordered_map<SceneHandle, SkinnedModelEntry>;

class SkinnedSceneManager {
 public:
  static constexpr UINT kVariants = 5;

  explicit SkinnedSceneManager(Scene* scene) : scene_(scene) {}
  SkinnedSceneManager(const SkinnedSceneManager&) = delete;
  SkinnedSceneManager& operator=(const SkinnedSceneManager&) = delete;

  // Shaders, layouts, states, the object buffer and the lighting buffers;
  // once, from the scene's constructor.
  HRESULT Initialize();

  // The per-pass state and the lights of the table given by SetLightTable.
  HRESULT SetupPass(ID3D11DeviceContext* context, const QCamera& camera) const;
  // Tables 1 to 5; the first failure ends the pass.
  HRESULT DrawTables(ID3D11DeviceContext* context) const;

  // The table of models with n influences per vertex (1 to 5), else null.
  SkinnedTable* Table(UINT n) { return n >= 1 && n <= kVariants ? &tables_[n - 1] : nullptr; }
  const SkinnedTable* Table(UINT n) const { return n >= 1 && n <= kVariants ? &tables_[n - 1] : nullptr; }
  // The entry of a handle in the first table that holds it, else null.
  SkinnedModelEntry* Find(SceneHandle handle);
  // Erases the handle from every table.
  void Remove(SceneHandle handle);

  // The scene's bone palette, made from the first model added.
  ID3D11Buffer* BoneBuffer() const { return boneBuffer_.Get(); }
  HRESULT EnsureBoneBuffer(const SkinnedModel& model);
  void SetLightTable(const LightTable* lights) { lights_ = lights; }

  // For inspection.
  Rendering::Float4 Ambient() const { return ambient_; }
  ID3D11VertexShader* VertexShader(UINT n) const { return n >= 1 && n <= kVariants ? vs_[n - 1].Get() : nullptr; }
  ID3D11InputLayout* Layout(UINT n) const { return n >= 1 && n <= kVariants ? layouts_[n - 1].Get() : nullptr; }
  ID3D11RasterizerState* Rasterizer() const { return rasterizer_.Get(); }
  ID3D11SamplerState* Sampler() const { return sampler_.Get(); }
  ID3D11Buffer* ObjectBuffer() const { return objectBuffer_.Get(); }
  const PhongIllumination& Lighting() const { return lighting_; }

 private:
  HRESULT LoadShaders();
  HRESULT CreateStates();
  HRESULT UpdateLights(ID3D11DeviceContext* context, const QCamera& camera) const;
  // The variant is an argument, so passes of several cameras never share it.
  HRESULT DrawTable(ID3D11DeviceContext* context, const SkinnedTable& table, UINT variant) const;

  // Nothing changes these: the scene's ambient is the static models' only.
  const Rendering::Float4 ambient_{0.3f, 0.3f, 0.3f, 1.0f};
  const float lightingFactors_[2] = {0.5f, 1.0f};
  Scene* const scene_;
  ComPtr<ID3D11Buffer> boneBuffer_;
  SkinnedTable tables_[kVariants];
  const LightTable* lights_ = nullptr;
  ComPtr<ID3D11VertexShader> vs_[kVariants];
  ComPtr<ID3D11InputLayout> layouts_[kVariants];
  ComPtr<ID3D11PixelShader> ps_;
  ComPtr<ID3D11RasterizerState> rasterizer_;
  ComPtr<ID3D11SamplerState> sampler_;
  ComPtr<ID3D11Buffer> objectBuffer_;
  PhongIllumination lighting_;
};
