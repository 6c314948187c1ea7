#pragma once
// Places one camera's picture in a cell of a grid laid over the window,
// fitting the camera's aspect into it; redone whenever the window is sized.
#include <string>
#include "d3d11/D3D11.h"
#include "runtime/Component.h"
#include "runtime/Event.h"
#include "runtime/world/EntityPath.h"

class Camera;
class PropertyTypeRegistry;
class WindowEvent;
class Viewport;

// "viewport_resized": carries the viewport; Lua handlers get its object.
class QUORVEL_EXPORT ViewportEvent : public Event {
 public:
  ViewportEvent(std::string_view name, Viewport* viewport) : Event(name), viewport(viewport) {}
  ~ViewportEvent() override;
  luabind::object ToLua(lua_State* L) override;

  Viewport* viewport;
};

class QUORVEL_EXPORT Viewport : public Component {
 public:
  Viewport();
  ~Viewport() override;

  static std::string TypeName() { return "Viewport"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void OnWindowSized(WindowEvent& event);
  // Lays the cell out for the screen size, hands it to the camera and sends
  // "viewport_resized" when its width or height changed.
  void Layout();
  const D3D11_VIEWPORT& GetBounds() const { return bounds_; }

  int HorizontalParts = 1;
  int VerticalParts = 1;
  int Row = 0;
  int Column = 0;
  int Spacing = 2;
  bool ColumnCenter = false;
  EntityPath CameraPath;

 private:
  Camera* camera_ = nullptr;
  int screenWidth_ = 512;
  int screenHeight_ = 512;
  D3D11_VIEWPORT bounds_{};
};
