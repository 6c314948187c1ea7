/*
 * Records a scene's static models and debug lines, lit by the scene's light table. After
 * Initialize has made the shaders, layouts and states, a pass job calls SetupPass once and then
 * the draw method for its tables. Opaque tables are drawn in two rounds, outlines and then lit
 * models; translucent ones are sorted by camera distance first. The lit paths meet in DrawLit,
 * which uploads an entry's transform and material and wraps its draw in the optional effect. One
 * object buffer is rewritten for each entry, so every draw has to follow its own upload.
 */
#include "scene/StaticSceneManager.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "RenderSystem.h"
#include "Report.h"
#include "camera/QCamera.h"
#include "scene/ModelPassStates.h"
#include "scene/Scene.h"
#include "shaders/ShaderLoad.h"
#include "xmath/XMath.h"

using namespace DirectX;

namespace {

// One 36-byte record in slot 0: position at 0, normal at 12, texture coordinates at 24 and the
// material number at 32.
const D3D11_INPUT_ELEMENT_DESC kStaticLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
};
// Position and normal sit at the same offsets as in the lit layout; the outline programs get no
// texture coordinates or material number.
const D3D11_INPUT_ELEMENT_DESC kOutlineLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
};
// The second three floats are a colour here, at the offset where model vertices keep their normal.
const D3D11_INPUT_ELEMENT_DESC kDebugLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// How far the entry's origin lies from the camera; not a number counts as
// farthest, so that the order stays a strict one.
float ViewDistance(const Rendering::Float4x3& world, const QCamera& camera) {
  XMFLOAT4X3 view;
  // The camera's matrix has another type than the maths library's, so its bytes are copied across;
  // both must keep the same 4x3 float layout.
  std::memcpy(&view, &camera.View(), sizeof view);
  // Row 3 of the world matrix is its translation. With an identity view, a translation of (3, 0,
  // 4) gives a distance of 5. This measures to the model's origin, not to its nearest surface.
  const XMVECTOR origin = XMVectorSet(world.m[3][0], world.m[3][1], world.m[3][2], 1.0f);
  const float distance = XMVectorGetX(XMVector3Length(XMVector3TransformCoord(origin, XMLoadFloat4x3(&view))));
  return std::isnan(distance) ? std::numeric_limits<float>::infinity() : distance;
}

}  // namespace

HRESULT StaticSceneManager::Initialize() {
  // The device is needed by all the steps below, so its absence is reported before any of them
  // runs.
  if (!scene_->Owner()->Device()) return REPORT_FAILURE(E_NOT_VALID_STATE);
  RETURN_IF_FAILED(LoadShaders());
  RETURN_IF_FAILED(CreateStates());
  RETURN_IF_FAILED(CreateObjectBuffer());
  RETURN_IF_FAILED(lighting_.Initialize(scene_->Owner()));
  return S_OK;
}

HRESULT StaticSceneManager::LoadShaders() {
  ID3D11Device* const device = scene_->Owner()->Device();
  // Each vertex shader is loaded together with its input layout, because Direct3D checks a layout
  // against the shader's input signature. The element count comes from the array, so the two can't
  // drift apart. The paths are relative and depend on the working directory.
  RETURN_IF_FAILED(ShaderLoad::LoadVertexShader(device, u"./Assets/Shaders/QuorvelStaticVS.cso", kStaticLayout,
                                                std::size(kStaticLayout), staticVS_.GetAddressOf(),
                                                staticLayout_.GetAddressOf()));
  RETURN_IF_FAILED(ShaderLoad::LoadVertexShader(device, u"./Assets/Shaders/QuorvelStaticOutlineVS.cso", kOutlineLayout,
                                                std::size(kOutlineLayout), outlineVS_.GetAddressOf(),
                                                outlineLayout_.GetAddressOf()));
  RETURN_IF_FAILED(ShaderLoad::LoadVertexShader(device, u"./Assets/Shaders/QuorvelStaticDebugVS.cso", kDebugLayout,
                                                std::size(kDebugLayout), debugVS_.GetAddressOf(),
                                                debugLayout_.GetAddressOf()));
  RETURN_IF_FAILED(
      ShaderLoad::LoadPixelShader(device, u"./Assets/Shaders/QuorvelStaticPS.cso", staticPS_.GetAddressOf()));
  RETURN_IF_FAILED(
      ShaderLoad::LoadPixelShader(device, u"./Assets/Shaders/QuorvelStaticOutlinePS.cso", outlinePS_.GetAddressOf()));
  RETURN_IF_FAILED(
      ShaderLoad::LoadPixelShader(device, u"./Assets/Shaders/QuorvelStaticDebugPS.cso", debugPS_.GetAddressOf()));
  return S_OK;
}

HRESULT StaticSceneManager::CreateStates() {
  ID3D11Device* const device = scene_->Owner()->Device();
  // Back-face culling serves the lit opaque models and debug lines, front-face culling the
  // outlines, and no culling the translucent models.
  RETURN_IF_FAILED(ModelPassStates::CreateRasterizer(device, D3D11_CULL_BACK, cullBack_.GetAddressOf()));
  RETURN_IF_FAILED(ModelPassStates::CreateRasterizer(device, D3D11_CULL_FRONT, cullFront_.GetAddressOf()));
  RETURN_IF_FAILED(ModelPassStates::CreateRasterizer(device, D3D11_CULL_NONE, cullNone_.GetAddressOf()));
  RETURN_IF_FAILED(ModelPassStates::CreateSampler(device, scene_->Owner()->Quality(), sampler_.GetAddressOf()));
  return S_OK;
}

HRESULT StaticSceneManager::CreateObjectBuffer() {
  RETURN_IF_FAILED(ModelPassStates::CreateObjectBuffer(scene_->Owner()->Device(), objectBuffer_.GetAddressOf()));
  return S_OK;
}

// Takes the raw number, so a kind that isn't a static model can be passed in and is answered with
// null. Callers must test for that.
StaticTable* StaticSceneManager::TableOf(UINT32 kind) {
  switch (static_cast<SceneObjectKind>(kind)) {
    case SceneObjectKind::TerrainModel:
      return &terrain_;
    case SceneObjectKind::SceneryModel:
      return &scenery_;
    case SceneObjectKind::DynamicModel:
      return &dynamic_;
    case SceneObjectKind::TranslucentModel:
      return &translucent_;
    default:
      return nullptr;
  }
}

// The draw methods below bind neither the sampler nor the lights, so they rely on this having run
// on the same context.
HRESULT StaticSceneManager::SetupPass(ID3D11DeviceContext* context, const QCamera& camera) const {
  ModelPassStates::BindPassState(context, camera, sampler_.Get());
  RETURN_IF_FAILED(UpdateLights(context, camera));
  return S_OK;
}

HRESULT StaticSceneManager::UpdateLights(ID3D11DeviceContext* context, const QCamera& camera) const {
  // The ambient colour is read anew for each pass, so a change made between frames shows in the
  // next one.
  const LightBlock block = ModelPassStates::MakeLightBlock(ambient_, lightingFactors_, camera, lights_);
  RETURN_IF_FAILED(lighting_.UploadLights(context, block, camera));
  return S_OK;
}

// Overwrites the buffer shared by models, outlines and debug lines; it is const because only GPU
// data changes, not a member.
HRESULT StaticSceneManager::SetObjectTransform(ID3D11DeviceContext* context, const Rendering::Float4x3& world) const {
  RETURN_IF_FAILED(ModelPassStates::SetObjectTransform(context, objectBuffer_.Get(), world));
  return S_OK;
}

void StaticSceneManager::UseStaticPrograms(ID3D11DeviceContext* context) const {
  context->VSSetShader(staticVS_.Get(), nullptr, 0);
  context->PSSetShader(staticPS_.Get(), nullptr, 0);
}

// Needs the static programs, the input layout and a rasterizer state bound by the caller. A failed
// upload returns before the effect is applied, so Apply is never left without its Remove.
HRESULT StaticSceneManager::DrawLit(ID3D11DeviceContext* context, const StaticModelEntry& entry,
                                    bool bindShadersAgain) const {
  RETURN_IF_FAILED(SetObjectTransform(context, entry.world));
  RETURN_IF_FAILED(lighting_.UploadMaterial(context, entry.material));
  if (!entry.effect) {
    entry.model->Draw(context);
    return S_OK;
  }
  // The effect's own results do not stop the pass.
  entry.effect->Apply(context);
  // The draw stands between Apply and Remove so that whatever the effect sets on the context is in
  // force for this model.
  entry.model->Draw(context);
  entry.effect->Remove(context);
  // An effect may have replaced the programs.
  if (bindShadersAgain) UseStaticPrograms(context);
  return S_OK;
}

HRESULT StaticSceneManager::DrawOpaqueTable(ID3D11DeviceContext* context, const StaticTable& table) const {
  if (table.empty()) return S_OK;

  // With front faces culled, only the back faces of the flagged models are drawn in this round.
  context->RSSetState(cullFront_.Get());
  context->VSSetShader(outlineVS_.Get(), nullptr, 0);
  context->PSSetShader(outlinePS_.Get(), nullptr, 0);
  context->IASetInputLayout(outlineLayout_.Get());
  for (const auto& [handle, entry] : table) {
    // The outline state is bound even when no entry is flagged; the loop then just draws nothing.
    if (!entry.outline) continue;
    RETURN_IF_FAILED(SetObjectTransform(context, entry.world));
    entry.model->DrawOutline(context);
  }

  // The outline round left its own culling, programs and layout on the context, so all of them are
  // replaced before the lit round.
  context->RSSetState(cullBack_.Get());
  UseStaticPrograms(context);
  context->IASetInputLayout(staticLayout_.Get());
  for (const auto& [handle, entry] : table) RETURN_IF_FAILED(DrawLit(context, entry, true));
  return S_OK;
}

HRESULT StaticSceneManager::DrawTranslucentTable(ID3D11DeviceContext* context, const StaticTable& table,
                                                 const QCamera& camera) const {
  if (table.empty()) return S_OK;

  struct Placed {
    // Points into the table, which spares copying entries and their references; it holds because
    // the table isn't changed while the pass is recorded.
    const StaticModelEntry* entry;
    float distance;
  };
  // The order is local to the call, since it depends on the camera and several jobs may sort the
  // same table at once.
  std::vector<Placed> order;
  order.reserve(table.size());
  for (const auto& [handle, entry] : table) order.push_back({&entry, ViewDistance(entry.world, camera)});
  // Back to front; at equal distance the record at the lower address first.
  std::sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) {
    // Distances of 2, infinity and 9 come out as infinity, 9, 2, so nearer models blend over
    // farther ones. std::less gives unrelated pointers a total order, which the plain operator
    // doesn't promise.
    if (a.distance != b.distance) return a.distance > b.distance;
    return std::less<const StaticModelEntry*>()(a.entry, b.entry);
  });

  // Without culling, both the far and near sides of a translucent model are drawn.
  context->RSSetState(cullNone_.Get());
  UseStaticPrograms(context);
  context->IASetInputLayout(staticLayout_.Get());
  for (const Placed& placed : order) RETURN_IF_FAILED(DrawLit(context, *placed.entry, false));
  return S_OK;
}

// Debug lines have no material or effect, so the transform is the only upload for each entry. A
// failed one ends the pass with the remaining lines undrawn.
HRESULT StaticSceneManager::DrawDebugLines(ID3D11DeviceContext* context, const DebugLinesTable& table) const {
  if (table.empty()) return S_OK;
  context->RSSetState(cullBack_.Get());
  context->VSSetShader(debugVS_.Get(), nullptr, 0);
  context->PSSetShader(debugPS_.Get(), nullptr, 0);
  context->IASetInputLayout(debugLayout_.Get());
  for (const auto& [handle, entry] : table) {
    RETURN_IF_FAILED(SetObjectTransform(context, entry.world));
    entry.lines->Draw(context);
  }
  return S_OK;
}
