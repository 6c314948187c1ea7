/*
 * Owns the render system and drives it frame by frame: Update refreshes transforms, notifies the
 * level's spaces, renders while Lua collects garbage, and notifies the spaces again. Initialize
 * has to succeed first; it loads the renderer library, picks an adapter from the settings and
 * hooks the window messages. The render-system pointer is guarded by lock_, and users work on a
 * counted reference of their own. Window handlers turn messages into engine events and set
 * listener exceptions aside. The exported functions create the system and expose the current
 * window handle.
 */
#include "graphics/GraphicsSystem.h"
#include "graphics/components/GraphicsComponents.h"
#include <vector>
#include <lua.hpp>
#include <luabind/error.hpp>
#include "Rendering/IAssetCooker.h"
#include "concurrency/Concurrency.h"
#include "d3d11/Dxgi.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "graphics/GraphicsBindings.h"
#include "graphics/GraphicsSettings.h"
#include "graphics/WindowEvents.h"
#include "graphics/draw2d/Draw2DContext.h"
#include "graphics/draw2d/Draw2DModule.h"
#include "input/MouseManager.h"
#include "physics/PhysicsSystem.h"
#include "runtime/Game.h"
#include "runtime/GameThreadRelease.h"
#include "runtime/ListenerFailure.h"
#include "runtime/SystemEntry.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"
#include "win32/Errors.h"
#include "win32/Loader.h"
#include "win32/Shell.h"

extern "C" std::atomic<std::uint8_t> GameCrashed;

namespace {
constexpr HRESULT kMissingPlatformUpdate = E_NOINTERFACE;
const char16_t kMissingUpdateCaption[] = u"Missing Windows Update";
const char16_t kMissingUpdateText[] =
    u"This computer is missing the Platform Update for Windows 7. It is required in order to play this game! Would "
    u"you like me to take you to the download page?";
const char16_t kPlatformUpdatePage[] = u"https://support.microsoft.com/kb/2670838";

// Event ids, looked up once.
#define QUORVEL_EVENT_ID(function, name)               \
  const EventId& function() {                          \
    static const EventId id = EventId::FromName(name); \
    return id;                                         \
  }
QUORVEL_EVENT_ID(Win32EventId, "win32_event")
QUORVEL_EVENT_ID(WindowSizedId, "window_sized")
QUORVEL_EVENT_ID(PauseId, "pause")
QUORVEL_EVENT_ID(BeforeDrawId, "before_draw")
QUORVEL_EVENT_ID(AfterDrawId, "after_draw")
#undef QUORVEL_EVENT_ID

[[noreturn]] void ThrowLastError() { throw HRESULTException(HRESULT_FROM_WIN32(GetLastError())); }

// Without the Platform Update the game cannot run: offer the download page,
// then end the process there and then.
void CreateFactory(ComPtr<IDXGIFactory2>* factory) {
  const HRESULT hr =
      CreateDXGIFactory1(uuid_of<IDXGIFactory2>(), reinterpret_cast<void**>(factory->ReleaseAndGetAddressOf()));
  // The call fails with this code when the installed DXGI does not offer IDXGIFactory2. Other
  // failures go to ThrowIfFailed below.
  if (hr == kMissingPlatformUpdate) {
    if (MessageBoxW(nullptr, kMissingUpdateText, kMissingUpdateCaption, MB_YESNO | MB_ICONERROR) == IDYES) {
      ShellExecuteW(nullptr, u"open", kPlatformUpdatePage, u"", nullptr, SW_SHOW);
    }
    ExitProcess(static_cast<UINT>(kMissingPlatformUpdate));
  }
  ThrowIfFailed(hr);
}

// The adapter with the wanted LUID, else the first one.
ComPtr<IDXGIAdapter1> ChooseAdapter(IDXGIFactory2& factory, const LUID& wanted) {
  ComPtr<IDXGIAdapter1> adapter;
  // Enumeration ends with an error code once the index passes the last adapter.
  // ReleaseAndGetAddressOf drops the adapter of the previous round before the next is stored.
  for (UINT index = 0; factory.EnumAdapters1(index, adapter.ReleaseAndGetAddressOf()) == S_OK; ++index) {
    DXGI_ADAPTER_DESC1 desc{};
    ThrowIfFailed(adapter->GetDesc1(&desc));
    if (desc.AdapterLuid.LowPart == wanted.LowPart && desc.AdapterLuid.HighPart == wanted.HighPart) return adapter;
  }
  // Reached when no LUID matched, for instance because a stored LUID is out of date: Windows may
  // assign new ones at a restart. With no adapter at all this throws.
  ThrowIfFailed(factory.EnumAdapters1(0, adapter.ReleaseAndGetAddressOf()));
  return adapter;
}

// Run through lua_cpcall, so that an error raised by a finalizer comes back as a status code
// instead of reaching Lua's panic function.
int CollectGarbage(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

// Parents are always updated before their children; the top two levels
// fan their children out over the workers.
void UpdateTransformTree(Entity& entity, int depth) {
  if (Transform* transform = entity.GetTransform()) transform->Update();
  const std::vector<Entity*>& children = entity.GetChildList();
  // Depths 0 and 1 run their children in parallel; deeper levels stay on the thread they are on,
  // and so does a single child. parallel_for_each waits for its work, so on return the whole
  // subtree is done. Siblings may be updated at the same time, so an update must not write to
  // state shared between them.
  if (depth <= 1 && children.size() > 1) {
    concurrency::parallel_for_each(children.begin(), children.end(),
                                   [depth](Entity* child) { UpdateTransformTree(*child, depth + 1); });
  } else {
    for (Entity* child : children) UpdateTransformTree(*child, depth + 1);
  }
}

// A handler's work, with a listener's exception kept for the message
// system: nothing may unwind through the window procedure.
template <typename F>
bool Unclaimed(F work) {
  if (ListenerFailed()) return false;  // the game is ending: nothing more goes out
  try {
    work();
  } catch (...) {
    KeepListenerFailure(std::current_exception());
  }
  // False after success and failure alike, so the handlers below report the same result whatever a
  // listener did.
  return false;
}
}  // namespace

std::atomic<GraphicsSystem*> GraphicsSystem::current_{nullptr};

GraphicsSystem::GraphicsSystem() {
  // The most recently constructed system becomes the current one.
  current_.store(this);
  SetRenderSystemSource(this);
}

GraphicsSystem::~GraphicsSystem() {
  // A copy is needed because compare_exchange_strong overwrites its expected value on failure. The
  // exchange clears current_ only if it still points here, so a system created later stays
  // current.
  GraphicsSystem* self = this;
  current_.compare_exchange_strong(self, nullptr);
  ClearRenderSystemSource(this);
  EndUnfinishedDrawings();
  // The reference is moved out under the lock but dropped after it, when released goes out of
  // scope. Code run by the final release can then take lock_ without blocking on this thread.
  ComPtr<Rendering::IRenderSystem> released;
  {
    std::lock_guard hold(lock_);
    released = std::move(renderSystem_);
  }
}

ComPtr<Rendering::IRenderSystem> GraphicsSystem::GetRenderSystem() const {
  // The copy adds its reference while the lock is held, so a concurrent SetRenderSystem cannot
  // destroy the object between reading the pointer and using it.
  std::lock_guard hold(lock_);
  return renderSystem_;
}

void GraphicsSystem::SetRenderSystem(ComPtr<Rendering::IRenderSystem> renderSystem) {
  {
    std::lock_guard hold(lock_);
    std::swap(renderSystem_, renderSystem);
  }
  // The previous one, if any, goes here, outside the lock.
}

ComPtr<Rendering::IRenderSystem> GraphicsSystem::RequireRenderSystem(const char* what) const {
  // The pointer is fetched once and that same copy is tested and returned; a second fetch could
  // give a different answer.
  ComPtr<Rendering::IRenderSystem> renderSystem = GetRenderSystem();
  if (!renderSystem) throw Exception(std::string(what) + " needs the graphics system's render system, and it has none");
  return renderSystem;
}

void GraphicsSystem::Initialize(Game* game) {
  game_ = game;

  // Nothing here unloads the library again: the render system's code lives in it.
  const HMODULE renderer = LoadLibraryW(u"QuorvelRenderer.dll");
  if (!renderer) ThrowLastError();
  const auto create = GetProcAddressAs<RenderSystemCreateFn>(renderer, "RenderSystemCreate");
  if (!create) ThrowLastError();

  lua_State* L = game->GetLuaState();
  const GraphicsSettings settings(L);
  // The defaults go in before the reads below, because a get that returned nil would fail the type
  // check with luabind::cast_failed.
  settings.SetDefault("Graphics.Fullscreen", true);
  settings.SetDefault("Graphics.Adapter.Low", 0);
  settings.SetDefault("Graphics.Adapter.High", 0);

  RenderSystemDesc desc{};
  desc.reserved = 1;
  desc.sampleCount = 1;
  desc.sampleQuality = 0;
  desc.width = 1280;
  desc.height = 720;

  ComPtr<IDXGIFactory2> factory;
  CreateFactory(&factory);
  LUID wanted{};
  // A LUID has an unsigned low part and a signed high part, hence the two conversions. A Lua
  // number is a double and holds both exactly.
  wanted.LowPart = TruncateToUInt32(settings.GetNumber("Graphics.Adapter.Low"));
  wanted.HighPart = TruncateToInt32(settings.GetNumber("Graphics.Adapter.High"));
  const ComPtr<IDXGIAdapter1> adapter = ChooseAdapter(*factory.Get(), wanted);
  ComPtr<IDXGIAdapter2> adapter2;
  ThrowIfFailed(adapter.As(&adapter2));
  // desc carries a plain pointer, so adapter2 has to stay alive until create has returned.
  desc.adapter = adapter2.Get();

  // Without fullscreen these fields keep the zeros from the initialization of desc; with it, the
  // requested rate is 60/1 Hz.
  if (settings.GetBool("Graphics.Fullscreen")) {
    desc.fullscreen = 1;
    desc.refreshNumerator = 60;
    desc.refreshDenominator = 1;
  }

  ComPtr<Rendering::IRenderSystem> renderSystem;
  ThrowIfFailed(create(&desc, renderSystem.GetAddressOf()));
  // Stored before its Initialize runs, so code called from there can already reach it through
  // GetRenderSystem. It also stays stored if that call throws.
  SetRenderSystem(renderSystem);
  ThrowIfFailed(renderSystem->Initialize(L));

  // Never removed: they go with the render system.
  UINT64 handle = 0;
  // The context is a plain pointer to this object, so no message may arrive after the object is
  // gone. The later calls overwrite handle, which is not kept.
  ThrowIfFailed(renderSystem->AddWindowHandler(0, &GraphicsSystem::OnAnyMessage, this, nullptr, &handle));
  ThrowIfFailed(renderSystem->AddWindowHandler(WM_SIZE, &GraphicsSystem::OnSize, this, nullptr, &handle));
  ThrowIfFailed(renderSystem->AddWindowHandler(WM_KILLFOCUS, &GraphicsSystem::OnKillFocus, this, nullptr, &handle));
  // The renderer builds collision meshes with the physics object and cooks
  // them with the cooking object. A game without physics has none to give.
  if (auto* physics = dynamic_cast<PhysicsSystem*>(game->GetSystem("Physics"))) {
    ThrowIfFailed(renderSystem->SetPhysics(physics->GetPhysics()));
    ComPtr<Rendering::IAssetCooker> cooker;
    ThrowIfFailed(renderSystem->GetAssetCooker(cooker.GetAddressOf()));
    ThrowIfFailed(cooker->SetCooking(physics->GetCooking()));
  }
}

// Null before Initialize has set game_, and for a game without an entity system; callers have to
// test for it.
RootSpace* GraphicsSystem::Level() const {
  if (!game_) return nullptr;
  const auto* entities = dynamic_cast<const EntitySystem*>(game_->GetSystem("Entity"));
  return entities ? entities->GetRootSpace() : nullptr;
}

void GraphicsSystem::UpdateTransforms(RootSpace& level) {
  const std::vector<Space*> spaces(level.begin(), level.end());
  // A lone space is walked on the calling thread, and its children can still fan out inside
  // UpdateTransformTree.
  if (spaces.size() == 1) {
    UpdateTransformTree(*spaces.front(), 0);
  } else if (!spaces.empty()) {
    concurrency::parallel_for_each(spaces.begin(), spaces.end(), [](Space* space) { UpdateTransformTree(*space, 0); });
  }
}

void GraphicsSystem::DispatchOnSpaces(RootSpace& level, Event& event) {
  // Iterates over a copy because listeners may add or remove spaces during dispatch. Spaces added
  // meanwhile do not receive this event.
  const std::vector<Space*> spaces(level.begin(), level.end());
  for (Space* space : spaces) {
    // One that a listener took out of the level meanwhile gets nothing.
    if (level.Contains(space)) space->Dispatch(event);
  }
}

void GraphicsSystem::Draw(Rendering::IRenderSystem& renderSystem) {
  lua_State* L = game_->GetLuaState();
  // The Lua state is the collection's until it has finished: drawing
  // touches no Lua.
  const auto collection = concurrency::create_task([L] {
    const CollectionScope scope(L);
    return lua_cpcall(L, &CollectGarbage, nullptr);
  });
  // A failure is held in drawn and not thrown yet: the worker is still using the Lua state, and
  // this function must not leave before it has finished.
  const HRESULT drawn = renderSystem.RenderFrame();
  // Blocks until the collection is done. From here on the game thread may use the Lua state again.
  const int collected = collection.get();
  // What finalizers handed over is destroyed here, on the game thread.
  RunDeferredReleases(L);
  // Checked after the deferred releases, so those run for a failed frame too. If both failed, the
  // drawing error wins and the collection's message is popped to keep the Lua stack balanced.
  if (FAILED(drawn)) {
    if (collected != 0) lua_pop(L, 1);
    throw HRESULTException(drawn);
  }
  if (collected != 0) throw luabind::error(L);  // the finalizer's error is on the stack
}

void GraphicsSystem::Update() {
  // This reference keeps the render system alive for the whole frame, even if a listener causes it
  // to be replaced.
  const ComPtr<Rendering::IRenderSystem> renderSystem = RequireRenderSystem("Drawing a frame");
  if (RootSpace* level = Level()) {
    UpdateTransforms(*level);
    if (level->Size() != 0) {
      UpdateEvent before(BeforeDrawId(), *game_);
      DispatchOnSpaces(*level, before);
    }
  }
  // A Context dropped in the middle of drawing would keep its target's
  // pixels and the Direct2D lock from the frame.
  EndUnfinishedDrawings();
  Draw(*renderSystem.Get());
  // The level is looked up again, since listeners or the frame may have changed it since the first
  // lookup.
  if (RootSpace* level = Level(); level && level->Size() != 0) {
    UpdateEvent after(AfterDrawId(), *game_);
    DispatchOnSpaces(*level, after);
  }
  renderSystem->IsOccluded();
}

bool GraphicsSystem::ConfirmDestructiveAction(const std::string& message, const std::string& yes,
                                              const std::string& no) {
  const ComPtr<Rendering::IRenderSystem> renderSystem = RequireRenderSystem("A prompt");
  const bool answer = renderSystem->ConfirmPrompt(Utf8ToWide(message), Utf8ToWide(yes), Utf8ToWide(no));
  if (game_) {
    // Mouse messages that queued up around the prompt are dropped, and this happens before a kept
    // exception can leave the function.
    if (auto* mouse = dynamic_cast<MouseManager*>(game_->GetSystem("Mouse"))) mouse->DiscardQueuedMessages();
  }
  // A listener that failed while the prompt was up.
  RethrowListenerFailure();
  return answer;
}

Rendering::PixelSize GraphicsSystem::GetBackBufferSize() const {
  Rendering::PixelSize size{};
  ThrowIfFailed(RequireRenderSystem("The back-buffer size")->GetBackBufferSize(&size));
  return size;
}

void GraphicsSystem::ClearCache() {
  // With no render system this does nothing, IsFullscreen answers false and SetFullscreen is
  // ignored, whereas the calls that use RequireRenderSystem throw.
  if (const auto renderSystem = GetRenderSystem()) renderSystem->ClearCache();
}

bool GraphicsSystem::IsFullscreen() {
  const auto renderSystem = GetRenderSystem();
  return renderSystem && renderSystem->IsFullscreen();
}

void GraphicsSystem::SetFullscreen(bool on) {
  if (const auto renderSystem = GetRenderSystem()) renderSystem->SetFullscreen(on);
}

bool GraphicsSystem::OnAnyMessage(void* context, const WindowMessage* message, LRESULT* result) {
  // Once the crash flag is set, messages no longer reach listeners.
  if (GameCrashed.load() != 0) return false;
  auto* self = static_cast<GraphicsSystem*>(context);
  return Unclaimed([&] {
    if (!self->game_) return;
    // result may be null, in which case the event carries 0.
    Win32Event event(Win32EventId(), *message, result ? *result : 0);
    self->game_->Dispatch(event);
  });
}

bool GraphicsSystem::OnSize(void* context, const WindowMessage*, LRESULT*) {
  auto* self = static_cast<GraphicsSystem*>(context);
  return Unclaimed([&] {
    // This system's own window: with two engine contexts the current
    // graphics system may be the other game's.
    const ComPtr<Rendering::IRenderSystem> renderSystem = self->GetRenderSystem();
    if (!renderSystem) return;
    RECT client{};
    if (!GetClientRect(renderSystem->GetWindowHandle(), &client)) return;
    // An empty client area, as when the window is minimized, sends no event, so listeners do not
    // see a zero width or height.
    if (client.right == client.left || client.bottom == client.top) return;
    WindowEvent event(WindowSizedId(), client);
    // Goes to listeners on this system, whereas OnAnyMessage dispatches on the game and
    // OnKillFocus on the level's spaces.
    self->Dispatch(event);
  });
}

bool GraphicsSystem::OnKillFocus(void* context, const WindowMessage*, LRESULT*) {
  auto* self = static_cast<GraphicsSystem*>(context);
  return Unclaimed([&] {
    // Losing focus while no level is loaded does nothing.
    if (RootSpace* level = self->Level()) {
      Event pause(PauseId());
      DispatchOnSpaces(*level, pause);
    }
  });
}

extern "C" QUORVEL_EXPORT System* SysGraphicsInit(lua_State* L) {
  // The Lua modules and component factories are registered before the system exists; its
  // constructor then makes it the current one. The caller receives a plain pointer from new.
  return GuardedSystemEntry("SysGraphicsInit", [L]() -> System* {
    RegisterDraw2DModule(L);
    RegisterGraphicsModule(L);
    RegisterGraphicsComponentFactories();
    return new GraphicsSystem();
  });
}

// Null while there is no graphics system or it has no render system yet, so callers must handle a
// null window.
extern "C" QUORVEL_EXPORT HWND CurrentGameHWND() {
  GraphicsSystem* const current = GraphicsSystem::Current();
  if (!current) return nullptr;
  const ComPtr<Rendering::IRenderSystem> renderSystem = current->GetRenderSystem();
  return renderSystem ? renderSystem->GetWindowHandle() : nullptr;
}
