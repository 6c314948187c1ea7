/*
 * Stands in for a rendering engine's root object under test: it hands out test objects through
 * COM-style interfaces and draws nothing. Methods that return an HRESULT mostly start with Enter,
 * which gets the call's name and arguments as text; when it returns true, the scripted result goes
 * straight back, before argument checks, state changes or writes to the out pointer. Otherwise the
 * arguments are checked, and a created object goes into objects_ and is handed out with one
 * reference added. objects_ owns these objects whatever their count, so ReferenceProblems can
 * still inspect them after their last release. Scenes, cameras and the caches add rules of their
 * own about who holds a reference.
 */
#include "RenderingTest/TestRenderSystem.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace RenderingTest {

using Rendering::Float4x3;

namespace {

// "scheme:rest" with a scheme of a letter followed by letters, digits, '+', '-' or '.'.
bool HasScheme(const std::string& text) {
  const auto colon = text.find(':');
  // An empty scheme such as ":x" fails at colon == 0. The cast to unsigned char is needed because
  // isalpha and isalnum are undefined for negative char values.
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  // Only the part before the first colon is examined, so "mesh:" passes with nothing after it,
  // while "a b:c" fails on the space.
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// The comparison is exact, including case: "quad" is not a built-in name.
bool IsBuiltInModel(const std::string& name) { return name == "UnitCube" || name == "Quad" || name == "WaveQuad"; }

}  // namespace

TestRenderSystem::TestRenderSystem() : TestObject(this, "RenderSystem") {
  CountAddRef();  // the test's own reference
}

TestRenderSystem::~TestRenderSystem() = default;

// Each kind has its own counter, which operator[] starts at zero: two scenes and a camera become
// "Scene#1", "Scene#2" and "Camera#1". The create methods call this only after their checks, so a
// rejected call uses up no number.
std::string TestRenderSystem::NextLabel(const std::string& kind) {
  return kind + "#" + std::to_string(++labelCounts_[kind]);
}

// Passes this system as the first constructor argument and keeps ownership in objects_. The raw
// pointer stays valid as long as the entry does, which is why the caches and the scene list can
// store plain pointers. No reference is added here; the caller of Make does that for whoever
// receives the object.
template <typename T, typename... Args>
T* TestRenderSystem::Make(Args&&... args) {
  auto object = std::make_unique<T>(this, std::forward<Args>(args)...);
  T* raw = object.get();
  objects_.push_back(std::move(object));
  return raw;
}

// Gives null both for a null asset and for an IAsset implemented by another class; the load
// methods turn either into E_INVALIDARG.
TestAsset* TestRenderSystem::AsTestAsset(Rendering::IAsset* asset) { return dynamic_cast<TestAsset*>(asset); }

// The pointers come in order of creation, include objects already released for the last time, and
// leave out the render system itself. They are borrowed: objects_ still owns what they point to.
std::vector<TestObject*> TestRenderSystem::Objects() const {
  std::vector<TestObject*> all;
  for (const auto& object : objects_) all.push_back(object.get());
  return all;
}

// Meant to be called while the test still holds its own reference, since the system's expected
// count is 1 and that of the other objects 0. One leaked camera shows up twice: the camera has 1
// reference left, and the system has 2 because CreateCamera counted one for it. A scene still
// listed by AddScene is reported too.
std::vector<std::string> TestRenderSystem::ReferenceProblems() const {
  std::vector<std::string> problems;
  if (RefCount() != 1)
    problems.push_back(Label() + ": " + std::to_string(RefCount()) + " references (1 expected: the test's own)");
  if (Misused()) problems.push_back(Label() + ": released too often or used after its last release");
  for (const auto& object : objects_) {
    if (object->RefCount() != 0)
      problems.push_back(object->Label() + ": " + std::to_string(object->RefCount()) + " references left");
    if (object->Misused()) problems.push_back(object->Label() + ": released too often or used after its last release");
  }
  return problems;
}

// Defining the same URI again replaces the earlier definition. LoadModel looks here before its
// static model cache, so a defined URI yields skinned models from then on.
void TestRenderSystem::DefineSkinnedModel(std::string uri, UINT16 influences,
                                          std::map<std::string, float> clipDurations) {
  skinned_[std::move(uri)] = SkinnedDefinition{influences, std::move(clipDurations)};
}

// ---- Window handlers -------------------------------------------------------------

bool TestRenderSystem::DispatchWindowMessage(UINT32 message, const WindowMessage* window, LRESULT* result) {
  // Gives handlers a valid place to write their result even when the caller passed null.
  LRESULT ignored = 0;
  if (!result) result = &ignored;
  // Handlers registered for message 0 act as a catch-all: message 5 tries table 5 first, then
  // table 0. The first handler to return true ends the dispatch, so a specific handler can keep a
  // message from the catch-all ones.
  for (UINT32 id : {message, UINT32{0}}) {
    auto table = handlers_.find(id);
    if (table == handlers_.end()) continue;
    // A copy, so that a misbehaving handler that removes handlers cannot pull the table away.
    const auto snapshot = table->second;
    for (const auto& [handle, entry] : snapshot)
      if (entry.handler(entry.context, window, result)) return true;
    // Without this, dispatching message 0 would run the same table twice.
    if (id == 0) break;  // message 0 itself: its table was the first one
  }
  return false;
}

HRESULT TestRenderSystem::AddWindowHandler(UINT32 message, WindowHandlerProc handler, void* context,
                                           WindowCleanupProc cleanup, UINT64* handle) {
  HRESULT scripted;
  if (Enter("AddWindowHandler",
            {Text::Of(message), Text::Pointer(reinterpret_cast<void*>(handler)), Text::Pointer(context),
             Text::Pointer(reinterpret_cast<void*>(cleanup)), Text::Out(handle)},
            &scripted))
    return scripted;
  if (!handle) return E_POINTER;
  if (!handler) return E_INVALIDARG;  // it would be called with every such message
  // One counter serves all messages, so a handle alone identifies a registration. handleIndex_
  // records which message table holds it, and both maps must be changed together.
  const UINT64 issued = nextHandle_++;
  handlers_[message][issued] = WindowHandler{handler, cleanup, context};
  handleIndex_[issued] = message;
  *handle = issued;
  return S_OK;
}

// An unknown or already removed handle gives S_FALSE, which still counts as success under
// SUCCEEDED.
HRESULT TestRenderSystem::RemoveWindowHandler(UINT64 handle) {
  HRESULT scripted;
  if (Enter("RemoveWindowHandler", {Text::Of(handle)}, &scripted)) return scripted;
  auto index = handleIndex_.find(handle);
  if (index == handleIndex_.end()) return S_FALSE;
  auto& table = handlers_[index->second];
  // Copied because the erase below destroys the stored entry, while the cleanup callback is still
  // needed. Both maps are updated before cleanup runs, so a callback that comes back into this
  // object finds the handler already gone.
  const WindowHandler entry = table[handle];
  table.erase(handle);
  handleIndex_.erase(index);
  // A null context means there is nothing to clean up, so the callback is skipped even if one was
  // given.
  if (entry.cleanup && entry.context) entry.cleanup(entry.context);
  return S_OK;
}

bool TestRenderSystem::PumpMessages() {
  Note("PumpMessages", {});
  // The hook runs before the queue is read, so a result it queues is returned by this same call.
  if (onPump_) onPump_(*this);
  // Queued results are used up one per call, oldest first; once the queue is empty, quit_ decides
  // each time.
  if (!pumpResults_.empty()) {
    const bool quit = pumpResults_.front();
    pumpResults_.pop_front();
    return quit;
  }
  return quit_;
}

HWND TestRenderSystem::GetWindowHandle() {
  Note("GetWindowHandle", {});
  return window_;
}

// ---- IUnknown -------------------------------------------------------------------

HRESULT TestRenderSystem::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown is answered with the IRenderSystem base, so that both requests give the same pointer,
  // as COM identity requires. The casts matter because out is a void pointer: each interface base
  // can sit at a different address within the object.
  if (riid == uuid_of<IUnknown>() || riid == uuid_of<Rendering::IRenderSystem>())
    *out = static_cast<Rendering::IRenderSystem*>(this);
  else if (riid == uuid_of<Rendering::IAssetCooker>())
    *out = static_cast<Rendering::IAssetCooker*>(this);
  else
    return E_NOINTERFACE;  // the shader loader too: it comes only from GetShaderLoader
  CountAddRef();
  return S_OK;
}

void TestRenderSystem::OnFinalRelease() {
  // Gives back the references AddScene took. The caches hold none, so clearing them is enough.
  for (auto& [order, scene] : scenes_) scene->Release();
  scenes_.clear();
  textureCache_.clear();
  modelCache_.clear();
}

// ---- IRenderSystem ------------------------------------------------------------

HRESULT TestRenderSystem::Initialize(lua_State* L) {
  HRESULT scripted;
  if (Enter("Initialize", {Text::Pointer(L)}, &scripted)) return scripted;
  // Only one call can succeed. A scripted result returns earlier and leaves initialized_ unset, so
  // a later real call can still go through.
  if (initialized_) return E_NOT_VALID_STATE;
  initialized_ = true;
  lua_ = L;
  return S_OK;
}

HRESULT TestRenderSystem::Reserved4() {
  Note("Reserved4", {});
  return E_NOTIMPL;
}

HRESULT TestRenderSystem::RenderFrame() {
  HRESULT scripted;
  if (Enter("RenderFrame", {}, &scripted)) return scripted;
  // Counted before the hook, so onFrame_ already sees the current frame included. A scripted
  // result skips both.
  ++frames_;
  if (onFrame_) onFrame_(*this);
  return S_OK;
}

bool TestRenderSystem::ConfirmPrompt(const std::u16string& question, const std::u16string& yes,
                                     const std::u16string& no) {
  Note("ConfirmPrompt", {Text::Of(question), Text::Of(yes), Text::Of(no)});
  // With no answer queued, the prompt is declined.
  if (promptAnswers_.empty()) return false;
  const bool answer = promptAnswers_.front();
  promptAnswers_.pop_front();
  return answer;
}

void TestRenderSystem::ClearCache() {
  Note("ClearCache", {});
  // Only the cache entries go; the objects stay in objects_ and outstanding references remain
  // good. The next load of the same URI creates a new object even if the old one is still in use.
  textureCache_.clear();
  modelCache_.clear();
}

bool TestRenderSystem::IsOccluded() {
  Note("IsOccluded", {});
  return occluded_;
}

bool TestRenderSystem::IsFullscreen() {
  Note("IsFullscreen", {});
  return fullscreen_;
}

HRESULT TestRenderSystem::SetFullscreen(bool on) {
  HRESULT scripted;
  if (Enter("SetFullscreen", {Text::Of(on)}, &scripted)) return scripted;
  fullscreen_ = on;
  return S_OK;
}

HRESULT TestRenderSystem::CreateAsset(UINT32 length, const char* uri, Rendering::IAsset** out) {
  // Takes exactly length characters, so uri needs no terminator. This happens before Enter so the
  // text can be part of the recorded arguments, and the null check keeps that step from reading a
  // null uri.
  const std::string text = uri ? std::string(uri, length) : std::string();
  HRESULT scripted;
  if (Enter("CreateAsset", {Text::Of(length), uri ? Text::Of(text) : "null", Text::Out(out)}, &scripted))
    return scripted;
  if (!uri || !out) return E_POINTER;
  *out = nullptr;
  if (!HasScheme(text)) return E_INVALIDARG;
  TestAsset* asset = Make<TestAsset>(text);
  asset->AddRef();
  *out = asset;
  return S_OK;
}

HRESULT TestRenderSystem::GetAssetCooker(Rendering::IAssetCooker** out) {
  HRESULT scripted;
  if (Enter("GetAssetCooker", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = this;
  // The cooker is this same object under another interface, so the reference is counted on the
  // system itself.
  CountAddRef();
  return S_OK;
}

HRESULT TestRenderSystem::GetShaderLoader(Rendering::IShaderLoader** out) {
  HRESULT scripted;
  if (Enter("GetShaderLoader", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = this;
  // Like the cooker, the loader shares the system's count; releasing it is part of balancing the
  // system back to 1.
  CountAddRef();
  return S_OK;
}

HRESULT TestRenderSystem::CreateScene(Rendering::IScene** out) {
  HRESULT scripted;
  if (Enter("CreateScene", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  TestScene* scene = Make<TestScene>(NextLabel("Scene"));
  CountAddRef();  // a scene holds its render system
  // This reference belongs to the caller; the one above belongs to the scene.
  scene->AddRef();
  *out = scene;
  return S_OK;
}

HRESULT TestRenderSystem::CreateCamera(const D3D11_VIEWPORT* viewport, const Float4x3* placement, bool perspective,
                                       float fieldOfViewOrSize, float nearZ, float farZ, Rendering::ICamera** out) {
  Viewport given{};
  // Copies raw bytes, so Viewport must keep the layout of D3D11_VIEWPORT: six floats in the order
  // x, y, width, height, minimum depth, maximum depth. A null viewport leaves zeros, which are
  // never used: the argument text says "null" and the call is rejected below.
  if (viewport) std::memcpy(&given, static_cast<const void*>(viewport), sizeof given);
  HRESULT scripted;
  if (Enter("CreateCamera",
            {viewport
                 ? "{" + Text::Of(given.x) + ", " + Text::Of(given.y) + ", " + Text::Of(given.width) + ", " +
                       Text::Of(given.height) + ", " + Text::Of(given.minDepth) + ", " + Text::Of(given.maxDepth) + "}"
                 : "null",
             Text::Of(placement), Text::Of(perspective), Text::Of(fieldOfViewOrSize), Text::Of(nearZ), Text::Of(farZ),
             Text::Out(out)},
            &scripted))
    return scripted;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!viewport || !placement) return E_INVALIDARG;
  TestCamera* camera =
      Make<TestCamera>(NextLabel("Camera"), given, *placement, perspective, fieldOfViewOrSize, nearZ, farZ);
  CountAddRef();  // a camera holds its render system
  camera->AddRef();
  *out = camera;
  return S_OK;
}

HRESULT TestRenderSystem::CreateHudObject(Rendering::IHudObject** out) {
  HRESULT scripted;
  if (Enter("CreateHudObject", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  TestHudObject* hud = Make<TestHudObject>(NextLabel("HudObject"));
  // Unlike scenes and cameras, HUD objects add no reference to the render system. The same goes
  // for debug lines, particle systems, lights and model builders.
  hud->AddRef();
  *out = hud;
  return S_OK;
}

HRESULT TestRenderSystem::CreateDebugLines(Rendering::IDebugLines** out) {
  HRESULT scripted;
  if (Enter("CreateDebugLines", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  TestDebugLines* lines = Make<TestDebugLines>(NextLabel("DebugLines"));
  lines->AddRef();
  *out = lines;
  return S_OK;
}

HRESULT TestRenderSystem::CreateParticleSystem(Rendering::IParticleSystem** out) {
  HRESULT scripted;
  if (Enter("CreateParticleSystem", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  TestParticleSystem* system = Make<TestParticleSystem>(NextLabel("ParticleSystem"));
  system->AddRef();
  *out = system;
  return S_OK;
}

HRESULT TestRenderSystem::CreateLight(Rendering::ILight** out) {
  HRESULT scripted;
  if (Enter("CreateLight", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  TestLight* light = Make<TestLight>(NextLabel("Light"));
  light->AddRef();
  *out = light;
  return S_OK;
}

HRESULT TestRenderSystem::LoadTexture(Rendering::IAsset* asset, Rendering::ITexture2D** out) {
  HRESULT scripted;
  if (Enter("LoadTexture", {NameOf(asset), Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = nullptr;
  TestAsset* tag = AsTestAsset(asset);
  if (!tag) return E_INVALIDARG;
  const std::string& uri = tag->Uri();
  // A result set for this URI wins over the cache, even if the texture was loaded before. The out
  // pointer stays null whatever the code is.
  if (auto result = loadResults_.find(uri); result != loadResults_.end()) return result->second;
  // A reference to the map slot, so the assignment below updates the cache itself. A URI seen for
  // the first time starts as null.
  TestTexture*& cached = textureCache_[uri];
  // The cache holds no reference of its own. While somebody keeps the texture alive, loads share
  // one object; after its last release the next load makes a fresh one, sized 1 by 1 unless
  // textureSizes_ has the URI.
  if (!cached || cached->Destroyed()) {
    auto size = textureSizes_.find(uri);
    cached = Make<TestTexture>(uri, size == textureSizes_.end() ? Rendering::PixelSize{1, 1} : size->second);
  }
  cached->AddRef();
  *out = cached;
  return S_OK;
}

HRESULT TestRenderSystem::LoadModel(Rendering::IAsset* asset, Rendering::IModel** out) {
  HRESULT scripted;
  if (Enter("LoadModel", {NameOf(asset), Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TestAsset* tag = AsTestAsset(asset);
  if (!tag) return E_INVALIDARG;
  const std::string& uri = tag->Uri();
  // The checks run from most to least specific: a set result, the "special" scheme, foreign,
  // skinned, then static. A URI that matches several is decided by the first.
  if (auto result = loadResults_.find(uri); result != loadResults_.end()) return result->second;
  // "special:Quad" continues to the checks below, while "special:Cone" fails as a missing file,
  // even if it was defined as a skinned model.
  if (tag->Scheme() == "special" && !IsBuiltInModel(tag->Path())) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (foreign_.count(uri)) {
    // Debug lines are models of no drawable kind.
    auto* model = Make<TestDebugLines>(uri);
    model->AddRef();
    *out = model;
    return S_OK;
  }
  if (auto skinned = skinned_.find(uri); skinned != skinned_.end()) {
    // Every load of a skinned model is a new instance.
    auto* model = Make<TestSkinnedModel>(uri, skinned->second.influences, skinned->second.clips);
    model->AddRef();
    *out = model;
    return S_OK;
  }
  // Static models are shared in the same way as textures: one object per URI until its last
  // release or ClearCache.
  TestStaticModel*& cached = modelCache_[uri];
  if (!cached || cached->Destroyed()) cached = Make<TestStaticModel>(uri);
  cached->AddRef();
  *out = cached;
  return S_OK;
}

HRESULT TestRenderSystem::GetBackBufferSize(Rendering::PixelSize* out) {
  HRESULT scripted;
  if (Enter("GetBackBufferSize", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  // The size is available only after Initialize has succeeded.
  if (!initialized_) return E_NOT_VALID_STATE;
  *out = backBuffer_;
  return S_OK;
}

HRESULT TestRenderSystem::Reserved23() {
  Note("Reserved23", {});
  return E_NOTIMPL;
}

HRESULT TestRenderSystem::AddScene(Rendering::IScene* scene, float order) {
  HRESULT scripted;
  if (Enter("AddScene", {NameOf(scene), Text::Of(order)}, &scripted)) return scripted;
  // A null scene and one of another class both end up as null here and are rejected.
  auto* test = dynamic_cast<TestScene*>(scene);
  if (!test) return E_INVALIDARG;
  for (const auto& [key, listed] : scenes_)
    if (listed == test) return E_INVALIDARG;
  // Equal keys keep the order of addition.
  auto at = std::upper_bound(scenes_.begin(), scenes_.end(), order,
                             [](float key, const std::pair<float, TestScene*>& entry) { return key < entry.first; });
  // The list's own reference, given back by RemoveScene or OnFinalRelease.
  test->AddRef();
  // Inserting at the upper bound keeps the list sorted by ascending order: adding 2 to 1, 2, 3
  // puts the new scene after the existing 2 and before 3.
  scenes_.insert(at, {order, test});
  return S_OK;
}

HRESULT TestRenderSystem::RemoveScene(Rendering::IScene* scene) {
  HRESULT scripted;
  if (Enter("RemoveScene", {NameOf(scene)}, &scripted)) return scripted;
  auto* test = dynamic_cast<TestScene*>(scene);
  if (!test) return E_INVALIDARG;
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [test](const auto& entry) { return entry.second == test; });
  if (it == scenes_.end()) return E_NOT_FOUND;
  // The entry goes first, so the list no longer names the scene when Release drops what may be its
  // last reference.
  scenes_.erase(it);
  test->Release();
  return S_OK;
}

HRESULT TestRenderSystem::SetSceneOrder(Rendering::IScene* scene, float order) {
  HRESULT scripted;
  if (Enter("SetSceneOrder", {NameOf(scene), Text::Of(order)}, &scripted)) return scripted;
  Rendering::IRenderSystem* self = this;
  // Both steps run as ordinary calls, so each passes through Enter under its own name and can be
  // scripted separately. The list's reference is dropped before a new one is taken, so the
  // caller's own reference must keep the scene alive in between. A scene that is not listed gives
  // E_NOT_FOUND, and a moved scene lands behind others of equal order.
  if (HRESULT hr = self->RemoveScene(scene); FAILED(hr)) return hr;
  return self->AddScene(scene, order);
}

HRESULT TestRenderSystem::SetPhysics(physx::PxPhysics* physics) {
  HRESULT scripted;
  if (Enter("SetPhysics", {Text::Pointer(physics)}, &scripted)) return scripted;
  if (!physics) return E_INVALIDARG;
  // Only the pointer is stored, with no reference taken.
  physics_ = physics;
  return S_OK;
}

HRESULT TestRenderSystem::GetTextFactory(IDWriteFactory** out) {
  HRESULT scripted;
  if (Enter("GetTextFactory", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  *out = textFactory_;
  // The reference is counted through a separate IUnknown pointer. If that is null, the caller gets
  // textFactory_ as it stands, with S_OK and nothing counted.
  if (textFactoryUnknown_) textFactoryUnknown_->AddRef();
  return S_OK;
}

// ---- IAssetCooker ---------------------------------------------------------------

HRESULT TestRenderSystem::CreateModelBuilder(Rendering::IModelBuilder** out) {
  HRESULT scripted;
  if (Enter("CreateModelBuilder", {Text::Out(out)}, &scripted)) return scripted;
  if (!out) return E_POINTER;
  TestModelBuilder* builder = Make<TestModelBuilder>(NextLabel("ModelBuilder"));
  builder->AddRef();
  *out = builder;
  return S_OK;
}

HRESULT TestRenderSystem::SetCooking(physx::PxCooking* cooking) {
  HRESULT scripted;
  if (Enter("SetCooking", {Text::Pointer(cooking)}, &scripted)) return scripted;
  if (!cooking) return E_INVALIDARG;
  cooking_ = cooking;
  return S_OK;
}

// ---- IShaderLoader --------------------------------------------------------------

HRESULT TestRenderSystem::LoadVertexShader(LPCWSTR path, const D3D11_INPUT_ELEMENT_DESC* elements, UINT32 elementCount,
                                           ID3D11VertexShader** shader, ID3D11InputLayout** layout) {
  HRESULT scripted;
  if (Enter("LoadVertexShader",
            {Text::Of(path), Text::Pointer(elements), Text::Of(elementCount), Text::Out(shader), Text::Out(layout)},
            &scripted))
    return scripted;
  // No shader is loaded: valid arguments give S_OK with both outputs null, so callers must accept
  // null shader objects on success.
  if (!shader || !layout) return E_POINTER;
  if (!elements || elementCount == 0 || !path) return E_INVALIDARG;
  *shader = nullptr;
  *layout = nullptr;
  return S_OK;
}

// Shared body of the single-shader loaders below. The method argument is the name given to Enter,
// so each loader is recorded and scripted under its own name.
HRESULT TestRenderSystem::LoadShader(const char* method, LPCWSTR path, void** shader) {
  HRESULT scripted;
  if (Enter(method, {Text::Of(path), Text::Out(shader)}, &scripted)) return scripted;
  if (!shader) return E_POINTER;
  if (!path) return E_INVALIDARG;
  *shader = nullptr;
  return S_OK;
}

// The void pointer lets one untyped function serve all shader types. A null shader is passed on as
// null so that LoadShader reports E_POINTER. The caller's pointer is written only on success,
// including a scripted one, where it becomes null; on failure it keeps its old value.
#define QUORVEL_TEST_SHADER(Method, Type)                                     \
  HRESULT TestRenderSystem::Method(LPCWSTR path, Type** shader) {             \
    void* loaded = nullptr;                                                   \
    const HRESULT hr = LoadShader(#Method, path, shader ? &loaded : nullptr); \
    if (shader && SUCCEEDED(hr)) *shader = static_cast<Type*>(loaded);        \
    return hr;                                                                \
  }
QUORVEL_TEST_SHADER(LoadHullShader, ID3D11HullShader)
QUORVEL_TEST_SHADER(LoadDomainShader, ID3D11DomainShader)
QUORVEL_TEST_SHADER(LoadGeometryShader, ID3D11GeometryShader)
QUORVEL_TEST_SHADER(LoadPixelShader, ID3D11PixelShader)
QUORVEL_TEST_SHADER(LoadComputeShader, ID3D11ComputeShader)
#undef QUORVEL_TEST_SHADER

}  // namespace RenderingTest
