/*
 * Loads a bone-deformed model from a cooked content tree, plays its clips and draws it. Create
 * fills a new model and hands it out only when the mesh, clip list, bone data, default clip and
 * materials have all loaded. SetAnimation picks the clip, and Advance moves the clip time that
 * UploadBones samples to write the bone palette; Draw then binds the buffers made at load.
 * UploadBones must run before Draw for the pose to be current, and the caller binds the palette,
 * shaders, input layout and topology itself.
 */
#include "assets/SkinnedModel.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "RenderSystem.h"
#include "Report.h"
#include "assets/ContentEntry.h"
#include "assets/ModelBuffers.h"

namespace {

constexpr UINT kModelStride = sizeof(ModelVertex);

// Plane k of the bone data: the k-th influence of every vertex.
HRESULT GetPlane(Content::IContentVertexBoneData* bones, UINT k, UINT32* count, const void** entries) {
  // The interface has one getter per plane, so this maps the loop index in LoadMeshAndAnimation to
  // the right one.
  switch (k) {
    case 0:
      return bones->GetPlane0(count, entries);
    case 1:
      return bones->GetPlane1(count, entries);
    case 2:
      return bones->GetPlane2(count, entries);
    case 3:
      return bones->GetPlane3(count, entries);
    case 4:
      return bones->GetPlane4(count, entries);
    default:
      return E_BOUNDS;
  }
}

}  // namespace

SkinnedModel::~SkinnedModel() {
  materialView_ = nullptr;
  materialTexture_ = nullptr;
  indexBuffer_ = nullptr;
  for (auto& buffer : influences_) buffer = nullptr;
  vertexBuffer_ = nullptr;
  clip_ = nullptr;
  animations_ = nullptr;
}

HRESULT SkinnedModel::Create(RenderSystem* system, Content::IContentNamedSet* root, Rendering::ISkinnedModel** out) {
  if (!out) return E_POINTER;
  // The old model goes before root and system are checked, so a failing call leaves *out null.
  if (*out) {
    (*out)->Release();
    *out = nullptr;
  }
  if (!root) return E_INVALIDARG;
  return Renderer::Guarded([&] {
    ComPtr<SkinnedModel> model(new SkinnedModel);
    model->system_ = system;
    // LoadMeshAndAnimation uses the device without a check of its own, so this test must come
    // first.
    if (!system || !system->Device()) return REPORT_FAILURE(E_NOT_VALID_STATE);
    RETURN_IF_FAILED(model->LoadMeshAndAnimation(root));
    RETURN_IF_FAILED(ModelBuffers::LoadMaterials(system->Device(), root, model->materialTexture_.GetAddressOf(),
                                                 model->materialView_.GetAddressOf()));
    *out = model.Detach();
    return S_OK;
  });
}

HRESULT SkinnedModel::LoadMeshAndAnimation(Content::IContentNamedSet* root) {
  ID3D11Device* const device = system_->Device();
  ComPtr<Content::IContentVertexData> mesh;
  ComPtr<Content::IContentVertexBoneData> bones;
  RETURN_IF_FAILED(GetContentEntry(root, "StaticMesh", &mesh));
  RETURN_IF_FAILED(GetContentEntry(root, "AnimationList", &animations_));
  RETURN_IF_FAILED(GetContentEntry(root, "BoneData", &bones));
  RETURN_IF_FAILED(ModelBuffers::Vertices(device, mesh.Get(), vertexBuffer_.GetAddressOf()));
  RETURN_IF_FAILED(ModelBuffers::Indices(device, mesh.Get(), indexBuffer_.GetAddressOf(), &indexCount_));

  RETURN_IF_FAILED(bones->GetInfluencesPerVertex(&influencesPerVertex_));
  RETURN_IF_FAILED(bones->GetEntrySize(&influenceStride_));
  for (UINT k = 0; k < kMaxInfluenceStreams; ++k) {
    UINT32 count = 0;
    const void* entries = nullptr;
    // Every plane is fetched, so one that cannot be read fails the load even when the model does
    // not use it.
    RETURN_IF_FAILED(GetPlane(bones.Get(), k, &count, &entries));
    // Plane 0 gets a buffer even when the count is zero, the others only below the count. With 2
    // influences, streams 0 and 1 are made and 2 to 4 stay null.
    if (k != 0 && k >= influencesPerVertex_) continue;
    RETURN_IF_FAILED(ModelBuffers::Immutable(device, UINT64{count} * influenceStride_, D3D11_BIND_VERTEX_BUFFER,
                                             influenceStride_, entries, influences_[k].GetAddressOf()));
  }
  // The model starts on this clip, and a failed lookup fails the whole load.
  RETURN_IF_FAILED(GetContentEntry(animations_.Get(), "default", &clip_));
  return S_OK;
}

HRESULT SkinnedModel::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<Rendering::IRenderObject>() ||
      riid == uuid_of<Rendering::IModel>() || riid == uuid_of<Rendering::ISkinnedModel>()) {
    *out = static_cast<Rendering::ISkinnedModel*>(this);
  } else if (riid == uuid_of<Rendering::IWeakReference>()) {
    *out = WeakFacet();
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT SkinnedModel::GetRenderSystem(Rendering::IRenderSystem** out) {
  if (!out) return E_POINTER;
  *out = system_;
  if (system_) system_->AddRef();
  return S_OK;
}

HRESULT SkinnedModel::GetInfluencesPerVertex(UINT16* out) {
  if (!out) return E_POINTER;
  *out = influencesPerVertex_;
  return S_OK;
}

HRESULT SkinnedModel::SetAnimation(const std::string& name) {
  // The old clip and its time are dropped before the name is checked, so a refused name leaves no
  // clip and Advance then fails until another is set.
  clip_ = nullptr;
  clipTime_ = 0.0f;
  // A longer name would be cut to another one.
  if (name.size() > 0xFFFF) return E_NOT_FOUND;
  return GetContentEntry(animations_.Get(), name, &clip_);
}

HRESULT SkinnedModel::Advance(float seconds) {
  if (!std::isfinite(seconds) || seconds < 0.0f) return E_INVALIDARG;
  if (!clip_) return E_NOT_VALID_STATE;
  // Time counts in clip frames: 0.2 seconds adds 3. With a duration of 30 and a time of 28 the sum
  // is 31, which wraps to 1 and returns S_FALSE; reaching exactly 30 wraps to 0.
  const float time = clipTime_ + seconds * kFramesPerSecond;
  // A huge step can overflow to infinity; it is refused before clipTime_ changes.
  if (!std::isfinite(time)) return E_INVALIDARG;
  clipTime_ = time;
  const float duration = clip_->GetDuration();
  if (!(duration > 0.0f) || !std::isfinite(duration) || clipTime_ < duration) return S_OK;
  clipTime_ = std::fmod(clipTime_, duration);
  return S_FALSE;
}

HRESULT SkinnedModel::CreateBoneBuffer(ID3D11Buffer** out) const {
  if (!out) return E_POINTER;
  ID3D11Device* const device = system_ ? system_->Device() : nullptr;
  if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = kBoneBufferBytes;
  // Dynamic usage with CPU write access is what the discard mapping in UploadBones needs.
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  desc.MiscFlags = 0;
  desc.StructureByteStride = kBoneBufferBytes;
  RETURN_IF_FAILED(device->CreateBuffer(&desc, nullptr, out));
  return S_OK;
}

HRESULT SkinnedModel::UploadBones(ID3D11DeviceContext* context, ID3D11Buffer* bones) const {
  if (!clip_) return S_FALSE;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Discarding hands out fresh memory, so draws already queued keep the palette they were issued
  // with.
  const HRESULT hr = context->Map(bones, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
  if (FAILED(hr)) return hr;
  // The lambda gathers the early returns, so the buffer is unmapped on failure too.
  const HRESULT written = [&] {
    const std::lock_guard<std::mutex> lock(sampling_);
    UINT32 matrixSize = 0, tracks = 0;
    const Content::Float4x4* matrices = nullptr;
    RETURN_IF_FAILED(clip_->GetMatrixSize(&matrixSize));
    RETURN_IF_FAILED(clip_->GetTrackCount(&tracks));
    RETURN_IF_FAILED(clip_->Sample(&tracks, &matrices, &clipTime_));
    // The palette holds the first 72 bones.
    const UINT32 copied = std::min<UINT32>(tracks, kMaxBones);
    // The copy stays under the lock because matrices points into the clip's own buffer, which the
    // next Sample overwrites. A clip with 90 tracks copies 72 matrices, 4608 bytes; one with 20
    // copies 1280.
    if (copied) std::memcpy(mapped.pData, matrices, std::size_t{copied} * sizeof(Content::Float4x4));
    return S_OK;
  }();
  context->Unmap(bones, 0);
  return written;
}

void SkinnedModel::Draw(ID3D11DeviceContext* context) const {
  ID3D11Buffer* const mesh[] = {vertexBuffer_.Get()};
  const UINT meshStride = kModelStride, offset = 0;
  context->IASetVertexBuffers(0, 1, mesh, &meshStride, &offset);
  for (UINT k = 0; k < kMaxInfluenceStreams; ++k) {
    // Unused influences are bound as null, which clears streams a previous model left in slots 1
    // to 5.
    ID3D11Buffer* const plane[] = {influences_[k].Get()};
    const UINT stride = influenceStride_;
    context->IASetVertexBuffers(1 + k, 1, plane, &stride, &offset);
  }
  context->IASetIndexBuffer(indexBuffer_.Get(), DXGI_FORMAT_R32_UINT, 0);
  ID3D11ShaderResourceView* const views[] = {materialView_.Get()};
  context->PSSetShaderResources(0, 1, views);
  context->DrawIndexed(indexCount_, 0, 0);
}
