/*
 * Keeps a renderer camera in step with a component's properties and transform. Properties are
 * described once in a shared record, which Deserialize uses to fill the fields. Initialize then
 * creates the renderer camera, adds it to the space's scene and subscribes to "before_draw"; from
 * there BeforeDraw pushes the current values each time, so a changed field takes effect at the
 * next draw. The transform must have been resolved before that first event.
 */
#include "graphics/components/Camera.h"
#include <cstdint>
#include <luabind/object.hpp>
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "foundation/properties/PropertyReaders.h"
#include "graphics/components/RenderComponent.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}
}  // namespace

Camera::Camera() = default;

Camera::~Camera() {
  // Only an initialized camera has a scene entry to remove; the sample object in
  // RegisterProperties has none.
  if (IsInitialized()) rendercomponent::RemoveFromScene(GetSpace(), handle_, "camera");
}

void Camera::RegisterProperties() {
  // The static's initializer runs once, even with several threads calling. If it throws, the next
  // call runs it again.
  static const bool registered = [] {
    RegisterGraphicsEnumerationTypes();
    RegisterPropertyType<float>("float", 4);
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(Camera), &ReadStructureProperty);
    // A sample object used only to measure field offsets. Its constructor must not call
    // RegisterProperties, which would re-enter this initializer.
    const Camera c;
    using rendercomponent::OffsetIn;
    PropertyTypeRegistry::AddProperty<CameraMode>(record, "Mode", OffsetIn(&c, c.Mode),
                                                  MakePropertyText("Orthographic"));
    PropertyTypeRegistry::AddProperty<AspectMode>(record, "AspectBehavior", OffsetIn(&c, c.AspectBehavior),
                                                  MakePropertyText("Minimum"));
    // The values repeat the member initializers in the class; change both together, or a loaded
    // camera and a plainly constructed one can differ.
    const struct {
      const char* name;
      std::uint64_t offset;
      float value;
    } floats[] = {
        {"AspectRatio", OffsetIn(&c, c.AspectRatio), 1.5f},
        {"MinimumAspect", OffsetIn(&c, c.MinimumAspect), 1.5f},
        {"NearPlane", OffsetIn(&c, c.NearPlane), 0.01f},
        {"FarPlane", OffsetIn(&c, c.FarPlane), 100.0f},
        {"Size", OffsetIn(&c, c.Size), 1.0f},
        {"Fov", OffsetIn(&c, c.Fov), 1.5707964f},
    };
    for (const auto& f : floats) {
      PropertyTypeRegistry::AddProperty<float>(record, f.name, f.offset, MakePropertyDefault(f.value));
    }
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& Camera::Properties() {
  RegisterProperties();
  return Record();
}

void Camera::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void Camera::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
}

void Camera::Initialize(Entity*, Space* space) {
  const ComPtr<Rendering::IRenderSystem> renderSystem = rendercomponent::RequireRenderSystem("A Camera");
  // Placeholders for creation: BeforeDraw replaces the placement, and SetViewport supplies a real
  // viewport.
  const D3D11_VIEWPORT none{};
  const Rendering::Float4x3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
  ThrowIfFailed(
      renderSystem->CreateCamera(&none, &identity, false, 1.0f, 1.0f, 2.0f, camera_.ReleaseAndGetAddressOf()));
  ThrowIfFailed(space->GetScene()->AddCamera(camera_.Get(), &handle_));
  // Connected last, so the handler cannot run before camera_ exists.
  ConnectEvent(*space, "before_draw", this, &Camera::BeforeDraw);
}

luabind::object Camera::ToLua(lua_State* L) { return luabind::object(L, this); }

void Camera::BeforeDraw() {
  const Rendering::Float4x3 placement = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  ThrowIfFailed(camera_->SetLookAt(&placement));
  ThrowIfFailed(camera_->SetClipPlanes(NearPlane, FarPlane));
  switch (Mode) {
    case CameraMode::Perspective:
      ThrowIfFailed(camera_->SetPerspective(Fov));
      break;
    case CameraMode::Orthographic:
      ThrowIfFailed(camera_->SetOrthographic(Size));
      break;
    // Mode is a public field that can change after loading, so it is checked at each draw.
    default:
      throw Exception("Invalid camera mode found");
  }
}

// Call only after Initialize, as camera_ is null until then.
void Camera::SetViewport(const D3D11_VIEWPORT& viewport) { ThrowIfFailed(camera_->SetViewport(&viewport)); }
