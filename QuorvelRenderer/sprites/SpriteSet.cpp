/*
 * Draws a scene's sprites as instances of one unit quad, and single textures as a fullscreen quad.
 * Initialize must succeed first, because both draw paths share its quad, sampler and rasterizer
 * state. Draw sorts the sprites into one heap per texture object, binds the common state once, and
 * lets DrawBatch drain each heap into a shared, growing instance buffer. Within a batch the
 * nearest sprite comes first, while the order between textures is whatever the hash map gives.
 * Draw holds the lock throughout, since the batches, the cached view and the instance buffer are
 * reused from call to call.
 */
#include "sprites/SpriteSet.h"
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include "RenderSystem.h"
#include "Report.h"
#include "assets/Asset.h"
#include "camera/QCamera.h"
#include "win32/Text.h"

using namespace DirectX;

namespace {

// Five floats of four bytes: three of position, two of texture coordinates. The layouts below
// hard-code the same offsets.
constexpr UINT kQuadStride = 20;
constexpr UINT kInstanceStride = sizeof(SpriteInstance);
constexpr UINT kFullscreenVertices = 4;

struct PositionTextureVertex {
  float position[3];
  float texture[2];
};
static_assert(sizeof(PositionTextureVertex) == kQuadStride);

// In strip order, facing +Z, texture row 0 at the top.
constexpr PositionTextureVertex kUnitQuad[4] = {
    {{-0.5f, 0.5f, 0.0f}, {0.0f, 0.0f}},
    {{0.5f, 0.5f, 0.0f}, {1.0f, 0.0f}},
    {{-0.5f, -0.5f, 0.0f}, {0.0f, 1.0f}},
    {{0.5f, -0.5f, 0.0f}, {1.0f, 1.0f}},
};

// Slot 0 advances per vertex through the quad, slot 1 once per instance through SpriteInstance.
// The slot 1 offsets run 0, 16, 32, 48, 64 and end at 80, the size of that struct, so a field
// moved there must move here too.
constexpr D3D11_INPUT_ELEMENT_DESC kSpriteLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TRANSFORM", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"TRANSFORM", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 16, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"TRANSFORM", 2, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 32, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"TEX_RECT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 48, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 64, D3D11_INPUT_PER_INSTANCE_DATA, 1},
};

// The same quad without the instance elements, so a fullscreen draw needs nothing in slot 1.
constexpr D3D11_INPUT_ELEMENT_DESC kFullscreenLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// A shader file below the current directory, made absolute (relative when
// the directory cannot be read).
std::u16string ShaderPath(const char* name) {
  std::u16string path;
  if (SUCCEEDED(CurrentDirectory(&path)) && !path.empty() && path.back() != u'/') path.push_back(u'/');
  return path + u"Assets/Shaders/" + Utf8ToUtf16(name);
}

// Float4x3 and XMFLOAT4X3 must share one memory layout, twelve floats row by row, for the copy to
// hold. The load fills the missing fourth column with 0, 0, 0, 1.
XMMATRIX Expanded(const Rendering::Float4x3& m) {
  XMFLOAT4X3 f;
  std::memcpy(&f, &m, sizeof f);
  return XMLoadFloat4x3(&f);
}

// Squared distance from the view's origin.
float ViewDistance(const SpriteObject& sprite, FXMMATRIX view) {
  const XMVECTOR at = XMVector3TransformCoord(XMLoadFloat4(&sprite.position), view);
  return XMVectorGetX(XMVector3LengthSq(at));
}

}  // namespace

// Scale, rotation and translation cannot hold shear, so World() gives a sheared matrix back
// without it.
void SpriteObject::SetWorld(const Rendering::Float4x3& world) {
  XMVECTOR s, r, t;
  // A degenerate transform still gives some parts; they are kept.
  XMMatrixDecompose(&s, &r, &t, Expanded(world));
  XMStoreFloat4(&scale, s);
  XMStoreFloat4(&rotation, r);
  XMStoreFloat4(&position, t);
}

Rendering::Float4x3 SpriteObject::World() const {
  // Scales first, then rotates about the origin, then translates; the w of scale and position
  // plays no part.
  const XMMATRIX m = XMMatrixAffineTransformation(XMLoadFloat4(&scale), XMVectorZero(), XMLoadFloat4(&rotation),
                                                  XMLoadFloat4(&position));
  XMFLOAT4X3 f;
  XMStoreFloat4x3(&f, m);
  Rendering::Float4x3 out;
  std::memcpy(&out, &f, sizeof out);
  return out;
}

HRESULT CreateClampSampler(ID3D11Device* device, ID3D11SamplerState** out) {
  D3D11_SAMPLER_DESC sampler{};
  sampler.Filter = D3D11_FILTER_ANISOTROPIC;
  sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  sampler.MipLODBias = 0.0f;
  sampler.MaxAnisotropy = 8;
  sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
  sampler.MinLOD = -FLT_MAX;
  sampler.MaxLOD = FLT_MAX;
  RETURN_IF_FAILED(device->CreateSamplerState(&sampler, out));
  return S_OK;
}

SpriteSet::SpriteSet(RenderSystem* owner, bool countOwner)
    : owner_(owner), ownerReference_(countOwner ? owner : nullptr) {}

// An unknown handle gives null. The returned pointer shares ownership, so the sprite outlives its
// removal from the table.
std::shared_ptr<SpriteObject> SpriteSet::GetSprite(SceneHandle handle) const {
  const auto it = sprites_.find(handle);
  return it == sprites_.end() ? nullptr : it->second;
}

// Stops at the first failing step, so on a first call the objects made before it stay set and the
// later ones are null.
HRESULT SpriteSet::Initialize() {
  ID3D11Device* const device = owner_ ? owner_->Device() : nullptr;
  if (!device) return REPORT_FAILURE(E_NOT_VALID_STATE);
  Rendering::IShaderLoader* const loader = owner_;
  // The temporary path string lives until the end of the full expression, long enough for the
  // loader to read it.
  RETURN_IF_FAILED(loader->LoadVertexShader(ShaderPath("QuorvelSpriteVS.cso").c_str(), kSpriteLayout,
                                            std::size(kSpriteLayout), spriteVS_.GetAddressOf(),
                                            spriteLayout_.GetAddressOf()));
  RETURN_IF_FAILED(loader->LoadVertexShader(ShaderPath("FullscreenSpriteVS.cso").c_str(), kFullscreenLayout,
                                            std::size(kFullscreenLayout), fullscreenVS_.GetAddressOf(),
                                            fullscreenLayout_.GetAddressOf()));
  RETURN_IF_FAILED(loader->LoadPixelShader(ShaderPath("QuorvelSpritePS.cso").c_str(), spritePS_.GetAddressOf()));
  RETURN_IF_FAILED(loader->LoadPixelShader(ShaderPath("FullscreenSpritePS.cso").c_str(), fullscreenPS_.GetAddressOf()));
  RETURN_IF_FAILED(loader->LoadPixelShader(ShaderPath("FullscreenBlurSpritePS.cso").c_str(), blurPS_.GetAddressOf()));

  RETURN_IF_FAILED(CreateClampSampler(device, sampler_.GetAddressOf()));

  D3D11_RASTERIZER_DESC rasterizer{};
  rasterizer.FillMode = D3D11_FILL_SOLID;
  // Quads show from both sides; one turned away from the camera or mirrored by a negative scale
  // would otherwise vanish.
  rasterizer.CullMode = D3D11_CULL_NONE;
  rasterizer.FrontCounterClockwise = TRUE;
  rasterizer.DepthClipEnable = TRUE;
  rasterizer.MultisampleEnable = TRUE;
  rasterizer.AntialiasedLineEnable = TRUE;
  RETURN_IF_FAILED(device->CreateRasterizerState(&rasterizer, rasterizer_.GetAddressOf()));

  D3D11_BUFFER_DESC quad{};
  quad.ByteWidth = sizeof kUnitQuad;
  // An immutable buffer must get its contents at creation, hence the initial data passed below.
  quad.Usage = D3D11_USAGE_IMMUTABLE;
  quad.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  quad.StructureByteStride = kQuadStride;
  const D3D11_SUBRESOURCE_DATA data{kUnitQuad, 0, 0};
  RETURN_IF_FAILED(device->CreateBuffer(&quad, &data, quad_.GetAddressOf()));
  return S_OK;
}

HRESULT SpriteSet::Draw(ID3D11DeviceContext* context, const QCamera& camera) {
  std::unique_lock hold(lock_);
  const XMMATRIX view = Expanded(camera.View());
  // Kept for the whole call: each batch copies it for sorting, and DrawBatch takes the billboard
  // rotation from it.
  XMStoreFloat4x4(&cachedView_, view);
  batches_.clear();

  for (const auto& [handle, sprite] : sprites_) {
    // Keyed by object address, so two texture objects with equal contents still make two batches.
    // The sprites hold references that keep the raw key valid.
    auto [it, added] = batches_.try_emplace(sprite->texture.Get());
    SpriteBatch& batch = it->second;
    if (added) batch.view = cachedView_;
    const XMMATRIX batchView = XMLoadFloat4x4(&batch.view);
    batch.sprites.push_back(sprite);
    // The comparison is true when a is farther, which puts the nearest sprite on top of the heap.
    // Squared distances 25, 4 and 9 come off as 4, 9, 25.
    std::push_heap(batch.sprites.begin(), batch.sprites.end(), [&](const auto& a, const auto& b) {
      return ViewDistance(*a, batchView) > ViewDistance(*b, batchView);
    });
  }

  // Bound once for all batches; from here on only the texture and the instance buffer in slot 1
  // change.
  context->RSSetState(rasterizer_.Get());
  ID3D11SamplerState* const samplers[] = {sampler_.Get()};
  context->PSSetSamplers(0, 1, samplers);
  context->VSSetShader(spriteVS_.Get(), nullptr, 0);
  context->PSSetShader(spritePS_.Get(), nullptr, 0);
  context->IASetInputLayout(spriteLayout_.Get());
  ID3D11Buffer* const constants[] = {camera.ConstantBuffer()};
  context->VSSetConstantBuffers(0, 1, constants);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  ID3D11Buffer* const quad[] = {quad_.Get()};
  const UINT stride = kQuadStride, offset = 0;
  context->IASetVertexBuffers(0, 1, quad, &stride, &offset);

  for (auto& [texture, batch] : batches_) {
    ComPtr<ID3D11ShaderResourceView> resource;
    texture->GetInterface(uuid_of<ID3D11ShaderResourceView>(), reinterpret_cast<void**>(resource.GetAddressOf()));
    ID3D11ShaderResourceView* const views[] = {resource.Get()};
    context->PSSetShaderResources(0, 1, views);
    // The size is taken before the call because DrawBatch empties the heap while writing.
    const HRESULT drawn = DrawBatch(context, static_cast<UINT>(batch.sprites.size()), batch);
    // Drops the sprite references left over when DrawBatch failed before draining the heap.
    batch.sprites.clear();
    if (FAILED(drawn)) return REPORT_FAILURE(drawn);
  }
  return S_OK;
}

HRESULT SpriteSet::DrawBatch(ID3D11DeviceContext* context, UINT n, SpriteBatch& batch) {
  if (n == 0) return S_OK;
  // Three sprites need 240 bytes. A buffer of 400 left by an earlier batch of five is reused,
  // while six sprites need 480 and force a new one.
  const UINT needed = n * kInstanceStride;
  D3D11_BUFFER_DESC current{};
  if (instances_) instances_->GetDesc(&current);
  if (!instances_ || current.ByteWidth < needed) {
    // Released before the replacement is made, so after a failed creation the member is null and
    // the next batch tries again.
    instances_ = nullptr;
    ComPtr<ID3D11Device> device;
    context->GetDevice(device.GetAddressOf());
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = needed;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    desc.StructureByteStride = kInstanceStride;
    RETURN_IF_FAILED(device->CreateBuffer(&desc, nullptr, instances_.GetAddressOf()));
  }
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Discarding gives fresh memory while the GPU may still read the previous batch's records, which
  // is what lets one buffer serve every batch.
  RETURN_IF_FAILED(context->Map(instances_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));

  // The camera's orientation: the view's rotation, inverted.
  XMVECTOR s, r, t;
  XMMatrixDecompose(&s, &r, &t, XMLoadFloat4x4(&cachedView_));
  const XMVECTOR cameraRotation = XMQuaternionInverse(r);

  const XMMATRIX view = XMLoadFloat4x4(&batch.view);
  // Must order exactly as the push in Draw did, or pop_heap would work on a broken heap. Distances
  // are recomputed at each comparison, so positions must not change in between.
  const auto nearer = [&](const auto& a, const auto& b) { return ViewDistance(*a, view) > ViewDistance(*b, view); };
  auto* record = static_cast<SpriteInstance*>(mapped.pData);
  while (!batch.sprites.empty()) {
    // The front is written before pop_heap moves it to the back, where pop_back drops it. Records
    // therefore lie nearest first.
    WriteInstance(*batch.sprites.front(), cameraRotation, record++);
    std::pop_heap(batch.sprites.begin(), batch.sprites.end(), nearer);
    batch.sprites.pop_back();
  }
  context->Unmap(instances_.Get(), 0);

  ID3D11Buffer* const buffers[] = {instances_.Get()};
  const UINT stride = kInstanceStride, offset = 0;
  context->IASetVertexBuffers(1, 1, buffers, &stride, &offset);
  // Four strip vertices for each of the n records. The quad in slot 0 and the shaders are those
  // Draw bound.
  context->DrawInstanced(4, n, 0, 0);
  return S_OK;
}

// Builds one record from the sprite's parts; the aspect correction changes only the written
// record, not the stored scale.
void SpriteSet::WriteInstance(const SpriteObject& sprite, FXMVECTOR cameraRotation, SpriteInstance* out) {
  XMVECTOR scale = XMLoadFloat4(&sprite.scale);
  if (sprite.flags & Rendering::SPRITE_ASPECT_WIDTH) {
    ComPtr<ID3D11Texture2D> texture;
    sprite.texture->GetInterface(uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(texture.GetAddressOf()));
    if (texture) {
      D3D11_TEXTURE2D_DESC desc{};
      texture->GetDesc(&desc);
      // A 300 by 200 texture widens x by 1.5. The cast keeps the division from truncating to 1,
      // and a zero height leaves the scale alone.
      if (desc.Height != 0)
        scale = XMVectorMultiply(scale, XMVectorSet(static_cast<float>(desc.Width) / desc.Height, 1, 1, 1));
    }
  }
  // A billboarded sprite takes the camera's rotation instead of its own; the two are not combined.
  const XMVECTOR rotation =
      (sprite.flags & Rendering::SPRITE_BILLBOARDED) ? cameraRotation : XMLoadFloat4(&sprite.rotation);
  const XMMATRIX m = XMMatrixAffineTransformation(scale, XMVectorZero(), rotation, XMLoadFloat4(&sprite.position));
  XMFLOAT4X4 f;
  XMStoreFloat4x4(&f, m);
  // Stores columns where the matrix has rows, which puts the translation into the w components: an
  // unrotated, unscaled sprite at x = 5 gives (1, 0, 0, 5) first. The fourth column is 0, 0, 0, 1
  // for an affine matrix and is left out.
  for (int column = 0; column < 3; ++column)
    out->transform[column] = XMFLOAT4(f.m[0][column], f.m[1][column], f.m[2][column], f.m[3][column]);
  out->textureRect = sprite.textureRect;
  out->tint = sprite.tint;
}

// Uses only what Initialize made plus the given view, so it touches neither the batches nor the
// lock. Viewport, render target and blending stay as the caller set them.
HRESULT SpriteSet::DrawFullscreen(ID3D11DeviceContext* context, ID3D11ShaderResourceView* view, bool blur) const {
  context->RSSetState(rasterizer_.Get());
  ID3D11SamplerState* const samplers[] = {sampler_.Get()};
  context->PSSetSamplers(0, 1, samplers);
  context->VSSetShader(fullscreenVS_.Get(), nullptr, 0);
  context->PSSetShader(blur ? blurPS_.Get() : fullscreenPS_.Get(), nullptr, 0);
  context->IASetInputLayout(fullscreenLayout_.Get());
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  ID3D11Buffer* const quad[] = {quad_.Get()};
  const UINT stride = kQuadStride, offset = 0;
  context->IASetVertexBuffers(0, 1, quad, &stride, &offset);
  ID3D11ShaderResourceView* const views[] = {view};
  context->PSSetShaderResources(0, 1, views);
  context->Draw(kFullscreenVertices, 0);
  return S_OK;
}
