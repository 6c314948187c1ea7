/*
 * Implements the recording objects behind the render system: assets, textures, HUD objects,
 * models, debug lines, lights, particle systems, cameras and the model builder. A method that can
 * be scripted first calls Enter, which logs it and may supply a queued result; that result is
 * returned before arguments are checked or state changes. Methods that use Note are logged but
 * ignore scripted results. What remains is mostly storing values for later inspection, with real
 * work only in a few places: textures copy bytes in memory, skinned models run a clip clock, and
 * cameras derive a simple ray.
 */
#include "RenderingTest/TestObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "RenderingTest/TestRenderSystem.h"
#include "win32/Text.h"

namespace RenderingTest {

using Rendering::Float2;
using Rendering::Float3;
using Rendering::Float4;
using Rendering::Float4x3;
using Rendering::Float4x4;
using Rendering::PixelRect;
using Rendering::PixelSize;

namespace {

// The fourth component becomes 0 for positions as well as directions: (1, 2, 3) is kept as (1, 2,
// 3, 0).
Float4 Widen(const Float3& v) { return Float4{v.x, v.y, v.z, 0}; }

// A setter's store: values as given, pointed-to values unless the pointer is null.
template <typename T>
HRESULT Store(T value, T* field) {
  *field = value;
  return S_OK;
}
// Chosen for pointer arguments, because the by-value form would need T to be both the pointer and
// the type it points to. A null returns before the write, so the field keeps its old value.
template <typename T>
HRESULT Store(const T* value, T* field) {
  if (!value) return E_POINTER;
  *field = *value;
  return S_OK;
}
template <typename T>
HRESULT StorePair(T first, T second, T* firstField, T* secondField) {
  *firstField = first;
  *secondField = second;
  return S_OK;
}
template <typename T>
HRESULT StorePair(const T* first, const T* second, T* firstField, T* secondField) {
  // Both pointers are checked before either value is copied, so a refused call never changes half
  // of a pair.
  if (!first || !second) return E_POINTER;
  *firstField = *first;
  *secondField = *second;
  return S_OK;
}

// Three axis rows and then a translation row of zeros, the layout ScreenPointToRay relies on when
// it reads a position from row 3.
Float4x3 Identity4x3() { return Float4x3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; }

Float4x4 Identity4x4() { return Float4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

std::string TextOf(const Viewport& v) {
  return "{" + Text::Of(v.x) + ", " + Text::Of(v.y) + ", " + Text::Of(v.width) + ", " + Text::Of(v.height) + ", " +
         Text::Of(v.minDepth) + ", " + Text::Of(v.maxDepth) + "}";
}

// The list rule of the model builder's name getters.
HRESULT NameAt(const std::vector<std::string>& list, UINT32 index, BSTR* out) {
  // One past the end is the ordinary end of the list and anything beyond it is an error. With two
  // names, 0 and 1 succeed, 2 gives S_FALSE and 3 gives E_INVALIDARG, so a caller can count up
  // until S_FALSE.
  if (index == list.size()) return S_FALSE;
  if (index > list.size()) return E_INVALIDARG;
  // The index has been judged by now, so a null out simply asks whether a name exists there.
  if (!out) return S_OK;
  const std::u16string wide = Utf8ToUtf16(list[index]);
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  // The caller owns the string and frees it with SysFreeString; a null from the allocator means it
  // ran out of memory.
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// ---- TestAsset ---------------------------------------------------------------

TestAsset::TestAsset(TestRenderSystem* system, std::string uri)
    : TestUnknown(system, "Asset(" + uri + ")"), uri_(std::move(uri)) {}

// For file:a/b this is file. Without a colon, find gives npos and the whole text counts as the
// scheme, while Path is empty.
std::string TestAsset::Scheme() const { return uri_.substr(0, uri_.find(':')); }

std::string TestAsset::Path() const {
  // Only the first colon splits, so a:b:c has the path b:c.
  const auto colon = uri_.find(':');
  return colon == std::string::npos ? std::string() : uri_.substr(colon + 1);
}

// Hands out the whole URI, scheme included, unlike Path. A null buffer asks for the size needed,
// terminator included; otherwise as much as fits is copied and *length tells how many bytes were
// written. For a URI of five characters the query gives 6, a capacity of 10 writes 6 bytes, and a
// capacity of 3 writes three characters without a terminator.
HRESULT TestAsset::GetPath(UINT32 capacity, char* buffer, UINT32* length) {
  HRESULT scripted;
  if (Enter("GetPath", {Text::Of(capacity), Text::Pointer(buffer), Text::Out(length)}, &scripted)) return scripted;
  if (!length) return E_POINTER;
  const UINT64 withTerminator = uri_.size() + 1;
  if (!buffer) {
    *length = static_cast<UINT32>(withTerminator);
    return S_OK;
  }
  const UINT64 n = std::min<UINT64>(withTerminator, capacity);
  std::memcpy(buffer, uri_.data(), std::min<UINT64>(n, uri_.size()));
  // n exceeds the text length only when there is room for the terminator as well.
  if (n > uri_.size()) buffer[uri_.size()] = '\0';
  *length = static_cast<UINT32>(n);
  return S_OK;
}

// ---- TestTexture -------------------------------------------------------------

TestTexture::TestTexture(TestRenderSystem* system, std::string uri, PixelSize size)
    : TestUnknown(system, "Texture(" + uri + ")"),
      uri_(std::move(uri)),
      size_(size),
      pixels_(static_cast<std::size_t>(size.width) * size.height * 4) {}

HRESULT TestTexture::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

HRESULT TestTexture::GetSize(PixelSize* out) {
  HRESULT scripted;
  if (Enter("GetSize", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = size_;
  return S_OK;
}

// The shared gate of ReadPixels and WritePixels. Rectangles are half-open, so left 2 and right 5
// cover three columns, and an empty rectangle passes. A pixel takes 4 bytes, so 3 by 2 pixels need
// at least 24.
HRESULT TestTexture::CheckRect(const PixelRect* rect, UINT32 byteCount, const void* bytes, UINT32 level) const {
  if (!rect || !bytes) return E_POINTER;
  // Level 0 is the only one there is. The edges must be in order before the sizes are worked out
  // below, since the unsigned subtraction would wrap otherwise.
  if (level >= 1 || rect->left > rect->right || rect->top > rect->bottom) return E_INVALIDARG;
  // Multiplied in 64 bits: 65536 by 65536 pixels would come out as 0 in 32 bits and let a tiny
  // buffer through.
  const UINT64 needed = UINT64{rect->right - rect->left} * (rect->bottom - rect->top) * 4;
  if (byteCount < needed || rect->bottom > size_.height || rect->right > size_.width) return E_INVALIDARG;
  return S_OK;
}

HRESULT TestTexture::ReadPixels(const PixelRect* rect, UINT32 byteCount, void* destination, UINT32 level) {
  HRESULT scripted;
  if (Enter("ReadPixels", {Text::Pointer(rect), Text::Of(byteCount), Text::Pointer(destination), Text::Of(level)},
            &scripted))
    return scripted;
  if (HRESULT hr = CheckRect(rect, byteCount, destination, level); FAILED(hr)) return hr;
  // The caller's rows are packed at the rectangle's width, while the texture's rows lie a full
  // texture width apart. In a texture 8 wide, left 2, top 1 and right 5 give 12 bytes a row, the
  // first read from offset (1 * 8 + 2) * 4 = 40.
  const std::size_t rowBytes = std::size_t{rect->right - rect->left} * 4;
  auto* out = static_cast<BYTE*>(destination);
  for (UINT32 y = rect->top; y < rect->bottom; ++y)
    std::memcpy(out + (y - rect->top) * rowBytes, pixels_.data() + (std::size_t{y} * size_.width + rect->left) * 4,
                rowBytes);
  return S_OK;
}

HRESULT TestTexture::WritePixels(const PixelRect* rect, UINT32 byteCount, const void* source, UINT32 level) {
  HRESULT scripted;
  if (Enter("WritePixels", {Text::Pointer(rect), Text::Of(byteCount), Text::Pointer(source), Text::Of(level)},
            &scripted))
    return scripted;
  if (HRESULT hr = CheckRect(rect, byteCount, source, level); FAILED(hr)) return hr;
  // The same layout as in ReadPixels with the copy turned round, so what is written to a rectangle
  // reads back unchanged through the same rectangle.
  const std::size_t rowBytes = std::size_t{rect->right - rect->left} * 4;
  const auto* in = static_cast<const BYTE*>(source);
  for (UINT32 y = rect->top; y < rect->bottom; ++y)
    std::memcpy(pixels_.data() + (std::size_t{y} * size_.width + rect->left) * 4, in + (y - rect->top) * rowBytes,
                rowBytes);
  return S_OK;
}

HRESULT TestTexture::GetInterface(REFIID riid, void** out) {
  HRESULT scripted;
  if (Enter("GetInterface", {GuidToString(riid), Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOINTERFACE;  // no platform objects behind a test texture
}

// ---- TestHudObject -----------------------------------------------------------

TestHudObject::TestHudObject(TestRenderSystem* system, std::string label) : TestUnknown(system, std::move(label)) {}

HRESULT TestHudObject::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

HRESULT TestHudObject::GetSize(PixelSize* out) {
  HRESULT scripted;
  if (Enter("GetSize", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = current_;
  return S_OK;
}

HRESULT TestHudObject::ReadPixels(const PixelRect* rect, UINT32 byteCount, void* destination, UINT32 level) {
  // Logged through Note, so a result scripted for ReadPixels is not used up here and waits for the
  // next texture read.
  Note("ReadPixels", {Text::Pointer(rect), Text::Of(byteCount), Text::Pointer(destination), Text::Of(level)});
  return E_NOTIMPL;
}

HRESULT TestHudObject::WritePixels(const PixelRect* rect, UINT32 byteCount, const void* source, UINT32 level) {
  Note("WritePixels", {Text::Pointer(rect), Text::Of(byteCount), Text::Pointer(source), Text::Of(level)});
  return E_NOTIMPL;
}

HRESULT TestHudObject::GetInterface(REFIID riid, void** out) {
  HRESULT scripted;
  if (Enter("GetInterface", {GuidToString(riid), Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = nullptr;
  return E_NOTIMPL;
}

// Either pointer may be null; only the sizes asked for are filled in.
HRESULT TestHudObject::GetRequestedSize(Float2* logicalSize, PixelSize* pixelSize) {
  HRESULT scripted;
  if (Enter("GetRequestedSize", {Text::Out(logicalSize), Text::Out(pixelSize)}, &scripted)) return scripted;
  if (logicalSize) *logicalSize = logical_;
  if (pixelSize) *pixelSize = requested_;
  return S_OK;
}

HRESULT TestHudObject::Resize(float logicalWidth, float logicalHeight, UINT32 pixelWidth, UINT32 pixelHeight) {
  HRESULT scripted;
  if (Enter("Resize", {Text::Of(logicalWidth), Text::Of(logicalHeight), Text::Of(pixelWidth), Text::Of(pixelHeight)},
            &scripted))
    return scripted;
  // Written so that NaN also becomes 1.
  logical_ = Float2{logicalWidth >= 1.0f ? logicalWidth : 1.0f, logicalHeight >= 1.0f ? logicalHeight : 1.0f};
  // A zero in either dimension becomes 1, so the stored pixel size is never empty.
  requested_ = PixelSize{pixelWidth ? pixelWidth : 1, pixelHeight ? pixelHeight : 1};
  // The pixel size alone decides. A change of only the logical size is stored, but returns S_OK
  // and leaves the version as it is.
  if (requested_.width == current_.width && requested_.height == current_.height) return S_OK;
  current_ = requested_;
  ++version_;
  // S_FALSE is a success code and here means that the pixel size changed. Going from 100 x 50 to
  // 200 x 50 returns it and raises the version; repeating the same call returns S_OK.
  return S_FALSE;
}

HRESULT TestHudObject::GetRenderTarget(ID2D1RenderTarget** out) {
  HRESULT scripted;
  if (Enter("GetRenderTarget", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = nullptr;
  // Succeeds with a null target, so a caller that wants to draw has to test the pointer and not
  // just the result.
  return S_OK;
}

UINT32 TestHudObject::GetVersion() {
  Note("GetVersion", {});
  return version_;
}

// ---- TestStaticModel ---------------------------------------------------------

TestStaticModel::TestStaticModel(TestRenderSystem* system, std::string uri)
    : TestUnknown(system, "StaticModel(" + uri + ")"), uri_(std::move(uri)) {}

HRESULT TestStaticModel::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

HRESULT TestStaticModel::GetPhysicsData(Rendering::IPhysicsData** out) {
  HRESULT scripted;
  if (Enter("GetPhysicsData", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = physics_;
  // The caller receives a reference of its own. A model without physics data still gives S_OK,
  // with a null pointer.
  if (physics_) physics_->AddRef();
  return S_OK;
}

// ---- TestSkinnedModel --------------------------------------------------------

TestSkinnedModel::TestSkinnedModel(TestRenderSystem* system, std::string uri, UINT16 influences,
                                   std::map<std::string, float> clips)
    : TestUnknown(system, "SkinnedModel(" + uri + ")"),
      uri_(std::move(uri)),
      influences_(influences),
      clips_(std::move(clips)) {
  // A model that has a clip of this name starts with it selected, so Advance works without a
  // SetAnimation first.
  if (clips_.count("default")) clip_ = "default";
}

HRESULT TestSkinnedModel::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

HRESULT TestSkinnedModel::GetInfluencesPerVertex(UINT16* out) {
  HRESULT scripted;
  if (Enter("GetInfluencesPerVertex", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = influences_;
  return S_OK;
}

HRESULT TestSkinnedModel::SetAnimation(const std::string& name) {
  HRESULT scripted;
  if (Enter("SetAnimation", {Text::Of(name)}, &scripted)) return scripted;
  // Cleared before the name is looked up, so an unknown name also stops the old clip: Advance then
  // returns E_NOT_VALID_STATE until a known one is set. Setting the current clip again restarts
  // it.
  clip_.clear();
  clipTime_ = 0;
  if (!clips_.count(name)) return E_NOT_FOUND;
  clip_ = name;
  return S_OK;
}

HRESULT TestSkinnedModel::Advance(float seconds) {
  HRESULT scripted;
  if (Enter("Advance", {Text::Of(seconds)}, &scripted)) return scripted;
  if (clip_.empty()) return E_NOT_VALID_STATE;
  // Clip time runs at 15 units a second and durations use the same units, so a clip of duration 30
  // lasts two seconds.
  clipTime_ += seconds * 15.0f;
  const float duration = clips_[clip_];
  if (clipTime_ < duration) return S_OK;
  // Keeps the overshoot when the clip wraps: at 29 of 30, another 0.2 seconds reach 32 and leave
  // 2, and S_FALSE reports the wrap. A duration of zero goes to 0 instead, because fmod by zero
  // gives NaN.
  clipTime_ = duration > 0 ? std::fmod(clipTime_, duration) : 0.0f;
  return S_FALSE;
}

// ---- TestDebugLines ----------------------------------------------------------

TestDebugLines::TestDebugLines(TestRenderSystem* system, std::string label) : TestUnknown(system, std::move(label)) {}

HRESULT TestDebugLines::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

HRESULT TestDebugLines::SetLines(UINT32 count, const DebugLineVertex* vertices) {
  HRESULT scripted;
  if (Enter("SetLines", {Text::Of(count), Text::Pointer(vertices)}, &scripted)) return scripted;
  // The count is in vertices. Zero empties the list, and only then may the pointer be null.
  if (count && !vertices) return E_POINTER;
  lines_.assign(vertices, vertices + count);
  return S_OK;
}

// ---- TestLight ---------------------------------------------------------------

TestLight::TestLight(TestRenderSystem* system, std::string label) : TestUnknown(system, std::move(label)) {}

HRESULT TestLight::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

// The type decides which vectors are accepted afterwards: a directional light refuses a position,
// a point light refuses a direction, and only a spot light takes all three. Set it first; vectors
// stored earlier stay as they were when it changes.
HRESULT TestLight::SetType(UINT32 type) {
  HRESULT scripted;
  if (Enter("SetType", {Text::Of(type)}, &scripted)) return scripted;
  if (type > 2) return E_INVALIDARG;
  type_ = type;
  return S_OK;
}

// Colours are accepted for every light type. A null colour gives E_POINTER and keeps the old one.
HRESULT TestLight::SetAmbient(const Float4* colour) {
  return Run("SetAmbient", {Text::Of(colour)}, [&] { return Store(colour, &ambient); });
}

HRESULT TestLight::SetDiffuse(const Float4* colour) {
  return Run("SetDiffuse", {Text::Of(colour)}, [&] { return Store(colour, &diffuse); });
}

HRESULT TestLight::SetSpecular(const Float4* colour) {
  return Run("SetSpecular", {Text::Of(colour)}, [&] { return Store(colour, &specular); });
}

HRESULT TestLight::SetAttenuation(const Float3* value) {
  HRESULT scripted;
  if (Enter("SetAttenuation", {Text::Of(value)}, &scripted)) return scripted;
  if (!value) return E_POINTER;
  attenuation = Widen(*value);
  return S_OK;
}

HRESULT TestLight::SetPosition(const Float3* value) {
  HRESULT scripted;
  if (Enter("SetPosition", {Text::Of(value)}, &scripted)) return scripted;
  // The type is checked before the pointer, so a null position on a directional light gives
  // E_INVALIDARG, not E_POINTER. SetDirection and SetSpot use the same order.
  if (type_ == static_cast<UINT32>(LightType::Directional)) return E_INVALIDARG;
  if (!value) return E_POINTER;
  position = Widen(*value);
  return S_OK;
}

HRESULT TestLight::SetDirection(const Float3* value) {
  HRESULT scripted;
  if (Enter("SetDirection", {Text::Of(value)}, &scripted)) return scripted;
  if (type_ == static_cast<UINT32>(LightType::Point)) return E_INVALIDARG;
  if (!value) return E_POINTER;
  direction = Widen(*value);
  return S_OK;
}

HRESULT TestLight::SetSpot(const Float3* value) {
  HRESULT scripted;
  if (Enter("SetSpot", {Text::Of(value)}, &scripted)) return scripted;
  if (type_ != static_cast<UINT32>(LightType::Spot)) return E_INVALIDARG;
  if (!value) return E_POINTER;
  spot = Widen(*value);
  return S_OK;
}

// ---- TestParticleSystem ------------------------------------------------------

TestParticleSystem::TestParticleSystem(TestRenderSystem* system, std::string label)
    : TestUnknown(system, std::move(label)) {}

HRESULT TestParticleSystem::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

// Lets a test play the emitter: the callback runs once per record, in order, with the registered
// context. Without a callback the records come back as initialised. The emitting flag and the
// spawn rate have no say here, and the call is not logged.
std::vector<ParticleRecord> TestParticleSystem::Emit(UINT32 count) {
  std::vector<ParticleRecord> records(count, ParticleRecord{});
  if (callback_)
    for (ParticleRecord& record : records) callback_(context_, &record);
  return records;
}

void TestParticleSystem::RunCleanup() {
  // Both are needed, so a cleanup registered with a null context is never called.
  if (context_ && cleanup_) cleanup_(context_);
}

// The fields are cleared after the cleanup because the object itself lives on for inspection; a
// later Emit would otherwise hand the callback a context that is already cleaned up.
void TestParticleSystem::OnFinalRelease() {
  RunCleanup();
  context_ = nullptr;
  callback_ = nullptr;
  cleanup_ = nullptr;
}

HRESULT TestParticleSystem::SetPhysicsParticles(physx::PxParticleBase* particles) {
  HRESULT scripted;
  if (Enter("SetPhysicsParticles", {Text::Pointer(particles)}, &scripted)) return scripted;
  // Null is E_INVALIDARG here, where the other setters of this class answer E_POINTER, so
  // particles once set can be replaced but not removed.
  if (!particles) return E_INVALIDARG;
  settings_.particles = particles;
  return S_OK;
}

HRESULT TestParticleSystem::Update(float seconds) {
  HRESULT scripted;
  if (Enter("Update", {Text::Of(seconds)}, &scripted)) return scripted;
  // Time only adds up; no particle is simulated, and Reset does not set it back.
  totalTime_ += seconds;
  return S_OK;
}

HRESULT TestParticleSystem::Reset() {
  HRESULT scripted;
  if (Enter("Reset", {}, &scripted)) return scripted;
  // Just counted: the settings, the callback and the total time all survive a reset.
  ++resets_;
  return S_OK;
}

HRESULT TestParticleSystem::SetAuxValue(UINT32 value) {
  return Run("SetAuxValue", {Text::Of(value)}, [&] { return Store(value, &settings_.auxValue); });
}

HRESULT TestParticleSystem::SetEmitterType(UINT32 type) {
  return Run("SetEmitterType", {Text::Of(type)}, [&] { return Store(type, &settings_.emitterType); });
}

HRESULT TestParticleSystem::SetParticleType(UINT32 type) {
  return Run("SetParticleType", {Text::Of(type)}, [&] { return Store(type, &settings_.particleType); });
}

HRESULT TestParticleSystem::SetCenterOffset(const Float3* center) {
  return Run("SetCenterOffset", {Text::Of(center)}, [&] { return Store(center, &settings_.center); });
}

HRESULT TestParticleSystem::SetRadius(float radius) {
  return Run("SetRadius", {Text::Of(radius)}, [&] { return Store(radius, &settings_.radius); });
}

HRESULT TestParticleSystem::SetParticleSize(float size) {
  return Run("SetParticleSize", {Text::Of(size)}, [&] { return Store(size, &settings_.particleSize); });
}

HRESULT TestParticleSystem::SetBox(const Float3* minimum, const Float3* maximum) {
  return Run("SetBox", {Text::Of(minimum), Text::Of(maximum)},
             [&] { return StorePair(minimum, maximum, &settings_.boxMin, &settings_.boxMax); });
}

HRESULT TestParticleSystem::SetLineNormal(const Float4* normal) {
  return Run("SetLineNormal", {Text::Of(normal)}, [&] { return Store(normal, &settings_.lineNormal); });
}

HRESULT TestParticleSystem::SetVectorPairA(const Float3* first, const Float3* second) {
  return Run("SetVectorPairA", {Text::Of(first), Text::Of(second)},
             [&] { return StorePair(first, second, &settings_.pairA[0], &settings_.pairA[1]); });
}

HRESULT TestParticleSystem::SetSpeedRange(float minimum, float maximum) {
  // The order is not checked, so a minimum above the maximum is stored as given.
  return Run("SetSpeedRange", {Text::Of(minimum), Text::Of(maximum)},
             [&] { return StorePair(minimum, maximum, &settings_.speed[0], &settings_.speed[1]); });
}

HRESULT TestParticleSystem::SetVectorPairB(const Float3* first, const Float3* second) {
  return Run("SetVectorPairB", {Text::Of(first), Text::Of(second)},
             [&] { return StorePair(first, second, &settings_.pairB[0], &settings_.pairB[1]); });
}

HRESULT TestParticleSystem::SetLifetime(float first, float second) {
  return Run("SetLifetime", {Text::Of(first), Text::Of(second)},
             [&] { return StorePair(first, second, &settings_.lifetime[0], &settings_.lifetime[1]); });
}

HRESULT TestParticleSystem::SetSpawnDelay(float first, float second) {
  return Run("SetSpawnDelay", {Text::Of(first), Text::Of(second)},
             [&] { return StorePair(first, second, &settings_.spawnDelay[0], &settings_.spawnDelay[1]); });
}

HRESULT TestParticleSystem::SetTint(const Float4* tint) {
  return Run("SetTint", {Text::Of(tint)}, [&] { return Store(tint, &settings_.tint); });
}

HRESULT TestParticleSystem::SetSpawnRate(float minimum, float maximum) {
  HRESULT scripted;
  if (Enter("SetSpawnRate", {Text::Of(minimum), Text::Of(maximum)}, &scripted)) return scripted;
  // Truncated toward zero; values beyond i32 (or NaN) are clamped rather than undefined.
  auto truncate = [](float v) {
    // NaN is the one value that differs from itself; it becomes 0.
    if (!(v == v)) return INT32{0};
    // Clamped as a double because a float cannot hold 2147483647: it would round up to 2147483648
    // and no longer fit the cast. So 3e9 becomes 2147483647, and -2.7 becomes -2.
    const double clamped = std::clamp<double>(v, std::numeric_limits<INT32>::min(), std::numeric_limits<INT32>::max());
    return static_cast<INT32>(clamped);
  };
  settings_.spawnRate[0] = truncate(minimum);
  settings_.spawnRate[1] = truncate(maximum);
  return S_OK;
}

HRESULT TestParticleSystem::SetEmitCallback(void* context, Rendering::EmitCallback callback,
                                            Rendering::EmitCleanup cleanup) {
  HRESULT scripted;
  if (Enter("SetEmitCallback",
            {Text::Pointer(context), Text::Pointer(reinterpret_cast<void*>(callback)),
             Text::Pointer(reinterpret_cast<void*>(cleanup))},
            &scripted))
    return scripted;
  // The old context is cleaned up before it is replaced, so passing nulls unregisters the
  // callback. A scripted result returns earlier and leaves the old registration in place; the new
  // context is then not taken over and its cleanup will not run from here.
  RunCleanup();
  context_ = context;
  callback_ = callback;
  cleanup_ = cleanup;
  return S_OK;
}

void TestParticleSystem::SetEmitting(BYTE emitting) {
  Note("SetEmitting", {Text::Of(UINT32{emitting})});
  // Any non-zero byte means on, while the log shows the number as it was passed.
  settings_.emitting = emitting != 0;
}

void TestParticleSystem::KillParticle(UINT32 index) {
  Note("KillParticle", {Text::Of(index)});
  // Indices are kept as given, duplicates included, for the test to compare.
  killed_.push_back(index);
}

// ---- TestCamera --------------------------------------------------------------

TestCamera::TestCamera(TestRenderSystem* system, std::string label, const Viewport& viewport, const Float4x3& placement,
                       bool perspective, float fieldOfViewOrSize, float nearZ, float farZ)
    : TestUnknown(system, std::move(label)),
      viewport_(viewport),
      placement_(placement),
      view_(Identity4x3()),
      projection_(Identity4x4()),
      perspective_(perspective),
      fovOrSize_(fieldOfViewOrSize),
      near_(nearZ),
      far_(farZ) {}

// Gives up one reference to the render system. The constructor does not take it, so whoever
// creates a camera has to add it.
void TestCamera::OnFinalRelease() { system_->Release(); }

// The other setters never recompute these two, so they remain identity until a test supplies
// matrices here, whatever the placement or field of view.
void TestCamera::SetMatrices(const Float4x3& view, const Float4x4& projection) {
  view_ = view;
  projection_ = projection;
}

// From now on ScreenPointToRay gives this ray and result for every point. Unlike a result scripted
// by method name, it also fills the outputs and does not run out.
void TestCamera::SetRay(const Float4& origin, const Float4& direction, HRESULT result) {
  scriptedRay_ = true;
  rayOrigin_ = origin;
  rayDirection_ = direction;
  rayResult_ = result;
}

HRESULT TestCamera::GetRenderSystem(Rendering::IRenderSystem** out) { return HandOutSystem(out); }

bool TestCamera::IsPerspective() {
  Note("IsPerspective", {});
  return perspective_;
}

HRESULT TestCamera::GetView(Float4x3* out) {
  HRESULT scripted;
  if (Enter("GetView", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = view_;
  return S_OK;
}

HRESULT TestCamera::GetProjection(Float4x4* out) {
  HRESULT scripted;
  if (Enter("GetProjection", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = projection_;
  return S_OK;
}

HRESULT TestCamera::SetLookAt(const Float4x3* placement) {
  HRESULT scripted;
  if (Enter("SetLookAt", {Text::Of(placement)}, &scripted)) return scripted;
  if (!placement) return E_POINTER;
  // Changes what GetLookAt and the computed ray use; GetView still returns its own matrix.
  placement_ = *placement;
  return S_OK;
}

HRESULT TestCamera::GetLookAt(Float4x3* out) {
  HRESULT scripted;
  if (Enter("GetLookAt", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = placement_;
  return S_OK;
}

// A viewport is six floats; the platform's record has that layout.
HRESULT TestCamera::SetViewport(const D3D11_VIEWPORT* viewport) {
  Viewport given{};
  // Copied before Enter so that the log shows the values even when a scripted result then turns
  // the call down.
  if (viewport) std::memcpy(&given, static_cast<const void*>(viewport), sizeof given);
  HRESULT scripted;
  if (Enter("SetViewport", {viewport ? TextOf(given) : "null"}, &scripted)) return scripted;
  if (!viewport) return E_POINTER;
  viewport_ = given;
  return S_OK;
}

HRESULT TestCamera::GetViewport(D3D11_VIEWPORT* out) {
  HRESULT scripted;
  if (Enter("GetViewport", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  std::memcpy(static_cast<void*>(out), &viewport_, sizeof viewport_);
  return S_OK;
}

HRESULT TestCamera::SetClipPlanes(float nearZ, float farZ) {
  HRESULT scripted;
  if (Enter("SetClipPlanes", {Text::Of(nearZ), Text::Of(farZ)}, &scripted)) return scripted;
  // Phrased as a negation so that NaN is refused along with a near plane of 0 or less and planes
  // that are equal or swapped.
  if (!(0 < nearZ && nearZ < farZ)) return E_INVALIDARG;
  near_ = nearZ;
  far_ = farZ;
  return S_OK;
}

HRESULT TestCamera::GetClipPlanes(float* nearZ, float* farZ) {
  HRESULT scripted;
  if (Enter("GetClipPlanes", {Text::Out(nearZ), Text::Out(farZ)}, &scripted)) return scripted;
  if (!nearZ || !farZ) return E_POINTER;
  *nearZ = near_;
  *farZ = far_;
  return S_OK;
}

HRESULT TestCamera::SetOrthographic(float height) {
  HRESULT scripted;
  if (Enter("SetOrthographic", {Text::Of(height)}, &scripted)) return scripted;
  // The negated test refuses NaN as well as heights that are too small.
  if (!(static_cast<double>(height) >= 0.00001)) return E_INVALIDARG;
  // One field holds either the height or the field of view, and perspective_ tells which, so the
  // two must change together. Switching modes loses the earlier value.
  fovOrSize_ = height;
  perspective_ = false;
  return S_OK;
}

HRESULT TestCamera::GetOrthographicSize(float* out) {
  HRESULT scripted;
  if (Enter("GetOrthographicSize", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = perspective_ ? 0.0f : fovOrSize_;
  // In perspective mode this still succeeds, with 0 and S_FALSE, so SUCCEEDED alone does not tell
  // the modes apart. GetFieldOfView mirrors it.
  return perspective_ ? S_FALSE : S_OK;
}

HRESULT TestCamera::SetPerspective(float fieldOfView) {
  HRESULT scripted;
  if (Enter("SetPerspective", {Text::Of(fieldOfView)}, &scripted)) return scripted;
  const double angle = fieldOfView;
  // Radians, below pi. A float holding pi rounds up to about 3.1415927 and is refused, and so is
  // NaN.
  if (!(angle >= 0.00001 && angle < 3.141592653589793)) return E_INVALIDARG;
  fovOrSize_ = fieldOfView;
  perspective_ = true;
  return S_OK;
}

HRESULT TestCamera::GetFieldOfView(float* out) {
  HRESULT scripted;
  if (Enter("GetFieldOfView", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = perspective_ ? fovOrSize_ : 0.0f;
  return perspective_ ? S_OK : S_FALSE;
}

// The viewport's offset counts: x 100 and width 800 give a centre at 500.
HRESULT TestCamera::GetViewportCenter(Float2* out) {
  HRESULT scripted;
  if (Enter("GetViewportCenter", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = Float2{viewport_.x + viewport_.width * 0.5f, viewport_.y + viewport_.height * 0.5f};
  return S_OK;
}

// The computed ray is the camera's centre line, starting at the placement's translation row and
// running against its third row. The point does not bend it; it only decides between S_OK and
// S_FALSE.
HRESULT TestCamera::ScreenPointToRay(Float2 point, Float4* origin, Float4* direction) {
  HRESULT scripted;
  if (Enter("ScreenPointToRay", {Text::Of(point), Text::Out(origin), Text::Out(direction)}, &scripted)) return scripted;
  if (!origin || !direction) return E_POINTER;
  if (scriptedRay_) {
    *origin = rayOrigin_;
    *direction = rayDirection_;
    return rayResult_;
  }
  const float* z = placement_.m[2];
  const float length = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  // The minus sign turns the direction round while normalising: a third row of (0, 0, 2) has
  // length 2 and scale -0.5, which gives (0, 0, -1). A zero row gives a zero direction instead of
  // a division by zero.
  const float scale = length > 0 ? -1.0f / length : 0.0f;
  *origin = Float4{placement_.m[3][0], placement_.m[3][1], placement_.m[3][2], 1};
  *direction = Float4{z[0] * scale, z[1] * scale, z[2] * scale, 0};
  const float u = (point.x - viewport_.x) / viewport_.width;
  const float v = (point.y - viewport_.y) / viewport_.height;
  // The edges count as inside: with x 0 and width 1280, a point at 1280 passes and 1281 gives
  // S_FALSE, though the ray is filled in either way. A viewport without width yields infinity or
  // NaN and so also S_FALSE.
  return (u >= 0 && u <= 1 && v >= 0 && v <= 1) ? S_OK : S_FALSE;
}

// ---- TestModelBuilder --------------------------------------------------------

TestModelBuilder::TestModelBuilder(TestRenderSystem* system, std::string label)
    : TestUnknown(system, std::move(label)) {}

// Gives back the references that SetMaterialTexture took. Both lists are emptied together because
// one index serves the two.
void TestModelBuilder::ClearTextures() {
  for (Rendering::IAsset* texture : textures_)
    if (texture) texture->Release();
  textures_.clear();
  materialList_.clear();
}

void TestModelBuilder::OnFinalRelease() { ClearTextures(); }

// Takes a copy of the public materials list, so names that a test changes later show only after
// the next SelectMesh or SetAnimationSampleCount. Textures assigned so far are dropped first, even
// when no mesh is selected and the call fails.
HRESULT TestModelBuilder::RebuildMaterials() {
  ClearTextures();
  if (selected_ < 0 || selected_ >= static_cast<INT64>(meshes.size())) return E_NOT_VALID_STATE;
  materialList_ = materials;
  // One empty slot per material, which makes the slot count the index limit for the texture
  // methods.
  textures_.assign(materialList_.size(), nullptr);
  return S_OK;
}

UINT32 TestModelBuilder::GetModelType() {
  Note("GetModelType", {});
  return modelType_;
}

HRESULT TestModelBuilder::SetModelType(UINT32 type) {
  HRESULT scripted;
  if (Enter("SetModelType", {Text::Of(type)}, &scripted)) return scripted;
  if (type > Rendering::MODEL_TYPE_ANIMATION_SET) return E_NOTIMPL;
  modelType_ = type;
  return S_OK;
}

UINT32 TestModelBuilder::GetPhysicsMode() {
  Note("GetPhysicsMode", {});
  return physicsMode_;
}

HRESULT TestModelBuilder::SetPhysicsMode(UINT32 mode) {
  HRESULT scripted;
  if (Enter("SetPhysicsMode", {Text::Of(mode)}, &scripted)) return scripted;
  if (mode != Rendering::PHYSICS_MODE_NONE && mode != Rendering::PHYSICS_MODE_TRIANGLE) return E_NOTIMPL;
  physicsMode_ = mode;
  return S_OK;
}

HRESULT TestModelBuilder::Load(LPCWSTR path) {
  HRESULT scripted;
  if (Enter("Load", {Text::Of(path)}, &scripted)) return scripted;
  // No file is read: any path that is not null succeeds, and the names reported come from the
  // lists the test filled in.
  return path ? S_OK : E_INVALIDARG;
}

HRESULT TestModelBuilder::GetMeshName(UINT32 index, BSTR* out) {
  HRESULT scripted;
  if (Enter("GetMeshName", {Text::Of(index), Text::Out(out)}, &scripted)) return scripted;
  return NameAt(meshes, index, out);
}

HRESULT TestModelBuilder::SelectMesh(UINT32 index) {
  HRESULT scripted;
  if (Enter("SelectMesh", {Text::Of(index)}, &scripted)) return scripted;
  if (index >= meshes.size()) return E_INVALIDARG;
  // Selecting the mesh that is already selected rebuilds too, and so loses its textures.
  selected_ = index;
  return RebuildMaterials();
}

HRESULT TestModelBuilder::SetAnimationSampleCount(UINT32 count) {
  HRESULT scripted;
  if (Enter("SetAnimationSampleCount", {Text::Of(count)}, &scripted)) return scripted;
  // The count is kept even if the rebuild then returns E_NOT_VALID_STATE for want of a selected
  // mesh.
  sampleCount_ = count;
  return RebuildMaterials();
}

HRESULT TestModelBuilder::GetMaterialName(UINT32 index, BSTR* out) {
  HRESULT scripted;
  if (Enter("GetMaterialName", {Text::Of(index), Text::Out(out)}, &scripted)) return scripted;
  // Reads the copied list, so before a mesh is selected it is empty and index 0 gives S_FALSE.
  return NameAt(materialList_, index, out);
}

HRESULT TestModelBuilder::GetAnimationName(UINT32 index, BSTR* out) {
  HRESULT scripted;
  if (Enter("GetAnimationName", {Text::Of(index), Text::Out(out)}, &scripted)) return scripted;
  return NameAt(animations, index, out);
}

HRESULT TestModelBuilder::HasMaterialTexture(UINT32 index, BOOL* out) {
  HRESULT scripted;
  if (Enter("HasMaterialTexture", {Text::Of(index), Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  if (index >= textures_.size()) return E_INVALIDARG;
  *out = textures_[index] ? TRUE : FALSE;
  return S_OK;
}

HRESULT TestModelBuilder::SetMaterialTexture(UINT32 index, Rendering::IAsset* texture) {
  HRESULT scripted;
  if (Enter("SetMaterialTexture", {Text::Of(index), NameOf(texture)}, &scripted)) return scripted;
  if (index >= textures_.size()) return E_INVALIDARG;
  // Accepts only assets of the test's own class; null is allowed and empties the slot.
  if (texture && !dynamic_cast<TestAsset*>(texture)) return E_INVALIDARG;
  if (textures_[index] == texture) return S_OK;
  // The new reference is taken before the old one is given up, and the builder holds it until the
  // slot is replaced or the lists are cleared.
  if (texture) texture->AddRef();
  if (textures_[index]) textures_[index]->Release();
  textures_[index] = texture;
  return S_OK;
}

HRESULT TestModelBuilder::GetMaterialTexture(UINT32 index, Rendering::IAsset** out) {
  HRESULT scripted;
  if (Enter("GetMaterialTexture", {Text::Of(index), Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  if (index >= textures_.size()) return E_INVALIDARG;
  *out = textures_[index];
  // The caller gets its own reference; an empty slot gives null with S_OK.
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT TestModelBuilder::Reserved(void* argument) {
  Note("Reserved", {Text::Pointer(argument)});
  return argument ? E_NOTIMPL : E_POINTER;
}

HRESULT TestModelBuilder::CookAndSave(LPCWSTR path) {
  HRESULT scripted;
  if (Enter("CookAndSave", {Text::Of(path)}, &scripted)) return scripted;
  // Nothing is cooked or written; the logged path is the only trace of the call.
  return path ? S_OK : E_INVALIDARG;
}

HRESULT TestModelBuilder::SetAnimationPath(LPCWSTR path) {
  HRESULT scripted;
  if (Enter("SetAnimationPath", {Text::Of(path)}, &scripted)) return scripted;
  // A null path is E_POINTER here, while Load, CookAndSave and SaveContent answer E_INVALIDARG.
  if (!path) return E_POINTER;
  animationPath_ = Utf16ToUtf8(path);
  return S_OK;
}

HRESULT TestModelBuilder::SaveContent(LPCWSTR path) {
  HRESULT scripted;
  if (Enter("SaveContent", {Text::Of(path)}, &scripted)) return scripted;
  return path ? S_OK : E_INVALIDARG;
}

}  // namespace RenderingTest
