/*
 * Places a camera's picture in one cell of a grid laid over the window, and narrows or shortens it
 * where the camera asks for another aspect. Initialize finds the camera and takes the back
 * buffer's size, OnWindowSized takes later sizes, and both end in Layout, which does all the
 * arithmetic. Layout passes the rectangle to the camera and dispatches "viewport_resized" in the
 * space when its size has changed. Writing a grid field has no effect by itself until Layout runs
 * again.
 */
#include "graphics/components/Viewport.h"
#include <cstdint>
#include <luabind/object.hpp>
#include "foundation/Exception.h"
#include "foundation/properties/PropertyReaders.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "graphics/GraphicsSystem.h"
#include "graphics/WindowEvents.h"
#include "graphics/components/Camera.h"
#include "graphics/components/RenderComponent.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Space.h"

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}
}  // namespace

ViewportEvent::~ViewportEvent() = default;

// Scripts receive the viewport itself as the event's object, not a wrapper around the event.
luabind::object ViewportEvent::ToLua(lua_State* L) { return viewport->ToLua(L); }

Viewport::Viewport() = default;
Viewport::~Viewport() = default;

void Viewport::RegisterProperties() {
  static const bool registered = [] {
    RegisterPropertyType<int>("int", 4);
    RegisterPropertyType<bool>("bool", 1);
    RegisterPropertyType<EntityPath>("EntityPath", sizeof(EntityPath));
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(Viewport), &ReadStructureProperty);
    const Viewport v;
    using rendercomponent::OffsetIn;
    // These defaults describe a grid of one cell, which fills the screen: at 1280 wide, (1280 + 2)
    // / 1 - 2 is 1280 again.
    const struct {
      const char* name;
      std::uint64_t offset;
      int value;
    } ints[] = {{"HorizontalParts", OffsetIn(&v, v.HorizontalParts), 1},
                {"VerticalParts", OffsetIn(&v, v.VerticalParts), 1},
                {"Row", OffsetIn(&v, v.Row), 0},
                {"Column", OffsetIn(&v, v.Column), 0},
                {"Spacing", OffsetIn(&v, v.Spacing), 2}};
    for (const auto& i : ints)
      PropertyTypeRegistry::AddProperty<int>(record, i.name, i.offset, MakePropertyDefault(i.value));
    PropertyTypeRegistry::AddProperty<bool>(record, "ColumnCenter", OffsetIn(&v, v.ColumnCenter),
                                            MakePropertyDefault(false));
    PropertyTypeRegistry::AddProperty<EntityPath>(record, "Camera", OffsetIn(&v, v.CameraPath), nullptr);
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& Viewport::Properties() {
  RegisterProperties();
  return Record();
}

void Viewport::InjectDependencies(DependencyContext& context) { context.Require("Camera"); }

void Viewport::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
  // A grid needs at least one cell each way: the layout divides by these.
  for (const auto& [key, parts] :
       {std::pair{"HorizontalParts", HorizontalParts}, std::pair{"VerticalParts", VerticalParts}}) {
    if (parts < 1) {
      throw Exception(std::string("Viewport ") + key + " must be at least 1, not " + std::to_string(parts));
    }
  }
}

void Viewport::Initialize(Entity* owner, Space*) {
  Entity* const target = CameraPath.Resolve(owner);
  // A path that leads nowhere, an entity without the component and a component of another type all
  // end as null, and so in the one exception below.
  camera_ = target ? dynamic_cast<Camera*>(target->GetComponent("Camera")) : nullptr;
  if (!camera_) throw Exception("Camera target of viewport did not have a Camera component");
  GraphicsSystem* const graphics = GraphicsSystem::Current();
  if (!graphics) throw Exception("A Viewport needs a running graphics system");
  ConnectEvent(*graphics, "window_sized", this, &Viewport::OnWindowSized);
  const Rendering::PixelSize size = graphics->GetBackBufferSize();
  screenWidth_ = static_cast<int>(size.width);
  screenHeight_ = static_cast<int>(size.height);
  Layout();
}

luabind::object Viewport::ToLua(lua_State* L) { return luabind::object(L, this); }

void Viewport::OnWindowSized(WindowEvent& event) {
  const RECT rect = event.GetRect();
  screenWidth_ = static_cast<int>(rect.right - rect.left);
  screenHeight_ = static_cast<int>(rect.bottom - rect.top);
  Layout();
}

void Viewport::Layout() {
  const D3D11_VIEWPORT before = bounds_;
  // Signed 32-bit layout, divisions truncating toward zero; the products
  // are taken wide so that large rows or columns cannot overflow.
  const std::int64_t spacing = Spacing;
  // Adding one spacing to the screen makes up for the last cell, which needs no gap after it. For
  // 1280 pixels, 2 parts and spacing 2, a cell is 641 and its picture 639, so column 1 starts at
  // 641 and ends exactly at 1280, with 2 pixels between the columns.
  const std::int64_t cellW = (screenWidth_ + spacing) / HorizontalParts;
  const std::int64_t cellH = (screenHeight_ + spacing) / VerticalParts;
  std::int64_t x = Column * cellW;
  // Moves the picture half a cell to the right, midway between two columns: in the same example
  // column 0 starts at 320 + 1 = 321.
  if (ColumnCenter) x += cellW / 2 + spacing / 2;
  const std::int64_t y = Row * cellH;
  const std::int64_t width = cellW - spacing;
  const std::int64_t height = cellH - spacing;
  // Happens, for instance, with a window 0 wide: one part and spacing 2 leave 2 - 2 = 0. The
  // camera's AspectRatio then keeps its earlier value.
  if (width <= 0 || height <= 0) {
    // No room for a picture: an empty viewport, not an aspect of inf or NaN.
    bounds_ = D3D11_VIEWPORT{static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f, 0.0f, 1.0f};
  } else {
    bounds_ = D3D11_VIEWPORT{static_cast<float>(x),
                             static_cast<float>(y),
                             static_cast<float>(width),
                             static_cast<float>(height),
                             0.0f,
                             1.0f};
    const float aspect = bounds_.Width / bounds_.Height;
    // Auto lets the camera follow the cell, so the picture fills it without bars.
    if (camera_->AspectBehavior == AspectMode::Auto) {
      camera_->AspectRatio = aspect;
    } else {
      float target = camera_->AspectRatio;
      // With a minimum of 1.5, a cell of aspect 1.78 is filled completely, while one of 1.2 is
      // fitted to 1.5 below.
      if (camera_->AspectBehavior == AspectMode::Minimum) {
        target = camera_->MinimumAspect;
        if (aspect > camera_->MinimumAspect) {
          target = aspect;
          camera_->AspectRatio = aspect;
        }
      }
      // Trims the longer direction and centres the rest. A 1600 by 900 cell with target 4/3 loses
      // 400 of its width and moves right by 200; a 900 by 900 cell with target 1.5 loses 300 of
      // its height and moves down by 150.
      if (target <= aspect) {
        const float excess = bounds_.Width - target * bounds_.Height;
        bounds_.Width -= excess;
        bounds_.TopLeftX += excess * 0.5f;
      } else {
        const float excess = bounds_.Height - bounds_.Width / target;
        bounds_.Height -= excess;
        bounds_.TopLeftY += excess * 0.5f;
      }
    }
  }
  camera_->SetViewport(bounds_);
  // Compares sizes only, so a viewport that merely moves sends no event. The camera already has
  // the new bounds when the handlers run.
  if (bounds_.Width != before.Width || bounds_.Height != before.Height) {
    ViewportEvent resized("viewport_resized", this);
    GetSpace()->Dispatch(resized);
  }
}
