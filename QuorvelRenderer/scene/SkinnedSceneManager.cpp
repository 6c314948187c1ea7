/*
 * Draws one scene's skinned models, split by bone influences per vertex so that table n is drawn
 * with vertex shader and input layout n. Initialize creates the shared Direct3D objects and must
 * succeed before a pass is recorded. A pass then calls SetupPass, which binds the common state and
 * uploads the lights, and DrawTables, which walks the tables in order. For each model the
 * transform, material and bones go into shared constant buffers just before its draw, so uploads
 * and draws must stay paired. The first failed HRESULT ends the work and is handed up.
 */
#include "scene/SkinnedSceneManager.h"
#include <string>
#include "RenderSystem.h"
#include "Report.h"
#include "camera/QCamera.h"
#include "scene/Scene.h"
#include "shaders/ShaderLoad.h"

namespace {

// Variant n uses the first 4 + 2n elements.
const D3D11_INPUT_ELEMENT_DESC kSkinnedLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"MATERIALID", 0, DXGI_FORMAT_R32_UINT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_INDEX", 0, DXGI_FORMAT_R32_UINT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_WEIGHT", 0, DXGI_FORMAT_R32_FLOAT, 1, 4, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_INDEX", 1, DXGI_FORMAT_R32_UINT, 2, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_WEIGHT", 1, DXGI_FORMAT_R32_FLOAT, 2, 4, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_INDEX", 2, DXGI_FORMAT_R32_UINT, 3, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_WEIGHT", 2, DXGI_FORMAT_R32_FLOAT, 3, 4, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_INDEX", 3, DXGI_FORMAT_R32_UINT, 4, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_WEIGHT", 3, DXGI_FORMAT_R32_FLOAT, 4, 4, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_INDEX", 4, DXGI_FORMAT_R32_UINT, 5, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"BONE_WEIGHT", 4, DXGI_FORMAT_R32_FLOAT, 5, 4, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

}  // namespace

// Without a device nothing can be created, so that is tested before anything else. Each step stops
// at the first failure; objects made by then stay in their ComPtr members and are released with
// the manager.
HRESULT SkinnedSceneManager::Initialize() {
  if (!scene_->Owner()->Device()) return REPORT_FAILURE(E_NOT_VALID_STATE);
  RETURN_IF_FAILED(LoadShaders());
  RETURN_IF_FAILED(CreateStates());
  RETURN_IF_FAILED(ModelPassStates::CreateObjectBuffer(scene_->Owner()->Device(), objectBuffer_.GetAddressOf()));
  RETURN_IF_FAILED(lighting_.Initialize(scene_->Owner()));
  return S_OK;
}

HRESULT SkinnedSceneManager::LoadShaders() {
  ID3D11Device* const device = scene_->Owner()->Device();
  // n counts influences from 1 while the arrays count from 0. For n = 3 this loads
  // QuorvelSkinnedVS3.cso with 4 + 2 * 3 = 10 layout elements into index 2; n = 5 takes 14, the
  // whole array. The name holds a single digit, so this scheme ends at 9.
  for (UINT n = 1; n <= kVariants; ++n) {
    const std::u16string path = u"./Assets/Shaders/QuorvelSkinnedVS" + std::u16string(1, char16_t(u'0' + n)) + u".cso";
    RETURN_IF_FAILED(ShaderLoad::LoadVertexShader(device, path.c_str(), kSkinnedLayout, 4 + 2 * n,
                                                  vs_[n - 1].GetAddressOf(), layouts_[n - 1].GetAddressOf()));
  }
  RETURN_IF_FAILED(ShaderLoad::LoadPixelShader(device, u"./Assets/Shaders/QuorvelSkinnedPS.cso", ps_.GetAddressOf()));
  return S_OK;
}

HRESULT SkinnedSceneManager::CreateStates() {
  ID3D11Device* const device = scene_->Owner()->Device();
  RETURN_IF_FAILED(ModelPassStates::CreateRasterizer(device, D3D11_CULL_BACK, rasterizer_.GetAddressOf()));
  RETURN_IF_FAILED(ModelPassStates::CreateSampler(device, scene_->Owner()->Quality(), sampler_.GetAddressOf()));
  return S_OK;
}

HRESULT SkinnedSceneManager::EnsureBoneBuffer(const SkinnedModel& model) {
  // Later calls succeed without looking at the model, so the first model decides the buffer that
  // all the others use.
  if (boneBuffer_) return S_OK;
  return model.CreateBoneBuffer(boneBuffer_.GetAddressOf());
}

SkinnedModelEntry* SkinnedSceneManager::Find(SceneHandle handle) {
  // The handle doesn't tell the influence count, so the tables are tried in turn. The pointer
  // stays good while other entries are added, since a rehash moves no nodes, but not after its own
  // entry is erased.
  for (SkinnedTable& table : tables_) {
    const auto it = table.find(handle);
    if (it != table.end()) return &it->second;
  }
  return nullptr;
}

void SkinnedSceneManager::Remove(SceneHandle handle) {
  // Erasing an absent handle does nothing, so an unknown one is harmless here.
  for (SkinnedTable& table : tables_) table.erase(handle);
}

// Goes before DrawTables: the table draws bind neither the sampler nor the lights.
HRESULT SkinnedSceneManager::SetupPass(ID3D11DeviceContext* context, const QCamera& camera) const {
  ModelPassStates::BindPassState(context, camera, sampler_.Get());
  RETURN_IF_FAILED(UpdateLights(context, camera));
  return S_OK;
}

HRESULT SkinnedSceneManager::UpdateLights(ID3D11DeviceContext* context, const QCamera& camera) const {
  // The light table is borrowed from elsewhere; until SetLightTable has been given one, the pass
  // fails here instead of following a null pointer.
  if (!lights_) return E_NOT_VALID_STATE;
  const LightBlock block = ModelPassStates::MakeLightBlock(ambient_, lightingFactors_, camera, *lights_);
  RETURN_IF_FAILED(lighting_.UploadLights(context, block, camera));
  return S_OK;
}

HRESULT SkinnedSceneManager::DrawTables(ID3D11DeviceContext* context) const {
  for (UINT n = 1; n <= kVariants; ++n) RETURN_IF_FAILED(DrawTable(context, tables_[n - 1], n));
  return S_OK;
}

HRESULT SkinnedSceneManager::DrawTable(ID3D11DeviceContext* context, const SkinnedTable& table, UINT variant) const {
  // An empty table leaves the context untouched.
  if (table.empty()) return S_OK;
  context->RSSetState(rasterizer_.Get());
  context->VSSetShader(vs_[variant - 1].Get(), nullptr, 0);
  context->PSSetShader(ps_.Get(), nullptr, 0);
  context->IASetInputLayout(layouts_[variant - 1].Get());
  for (const auto& [handle, entry] : table) {
    RETURN_IF_FAILED(ModelPassStates::SetObjectTransform(context, objectBuffer_.Get(), entry.world));
    RETURN_IF_FAILED(lighting_.UploadMaterial(context, entry.material));
    // The result is kept because S_FALSE counts as success and passes the failure check, yet still
    // has to be told apart from S_OK below.
    const HRESULT uploaded = entry.model->UploadBones(context, boneBuffer_.Get());
    RETURN_IF_FAILED(uploaded);
    // A model without a clip has no pose to draw.
    if (uploaded == S_FALSE) continue;
    ID3D11Buffer* const bones[] = {boneBuffer_.Get()};
    context->VSSetConstantBuffers(2, 1, bones);
    entry.model->Draw(context);
  }
  return S_OK;
}
