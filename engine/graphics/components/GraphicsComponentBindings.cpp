/*
 * Describes the render components to Lua as one luabind scope, which registers nothing until a
 * module takes it. Fields bound by member pointer are read and written in the component itself,
 * while properties go through accessors; a property with a getter alone cannot be set from Lua.
 * Two small adapters cover the values that need converting or copying, a light's kind and a
 * viewport's bounds. The bases Component and Event have to be registered with luabind before these
 * classes, since a derived class looks its base up.
 */
#include <luabind/luabind.hpp>
#include "graphics/components/Camera.h"
#include "graphics/components/EditorGrid.h"
#include "graphics/components/GraphicsComponents.h"
#include "graphics/components/Light.h"
#include "graphics/components/Model.h"
#include "graphics/components/ParticleSystem.h"
#include "graphics/components/Sprite.h"
#include "graphics/components/SpriteSurface.h"
#include "graphics/components/SpriteText.h"
#include "graphics/draw2d/Draw2DContext.h"
#include "graphics/components/Viewport.h"

namespace {
// A copy: writes to it do not move the viewport.
D3D11_VIEWPORT Bounds(const Viewport& viewport) { return viewport.GetBounds(); }

// The kind as its number; the renderer refuses one above 2.
UINT32 GetType(const Light& light) { return static_cast<UINT32>(light.Type); }
// The number is stored without a range check. With 1 the light is treated as a point light at the
// next Light::BeforeDraw; with 7 the switch there falls to its default case, so neither direction
// nor position is sent.
void SetType(Light& light, UINT32 type) { light.Type = static_cast<LightType>(type); }
}  // namespace

// The comma operators chain the class_ entries into a single scope, so a new entry has to be
// joined to its neighbours by a comma.
luabind::scope GraphicsComponentClasses() {
  using namespace luabind;
  // The kinds have to match the numbers of LightType, because SetType casts what Lua hands it:
  // light.Type = Light.Spot passes 2. Writes to a light's fields reach the renderer at the next
  // before_draw, as do a model's override colour and strength, while anim_scale counts from the
  // next logic update. D3D11Viewport is registered so that Lua can read the members of what bounds
  // returns.
  return (class_<Light, Component>("Light")
              .enum_("kinds")[(value("Directional", 0), value("Point", 1), value("Spot", 2))]
              .property("Type", &GetType, &SetType)
              .def_readwrite("Ambient", &Light::Ambient)
              .def_readwrite("Diffuse", &Light::Diffuse)
              .def_readwrite("Specular", &Light::Specular)
              .def_readwrite("Direction", &Light::Direction)
              .def_readwrite("Spotlight", &Light::Spotlight)
              .def_readwrite("Attenuation", &Light::Attenuation),
          class_<ParticleSystem, Component>("ParticleSystem"),
          class_<EditorGrid, Component>("EditorGrid")
              .def_readwrite("position", &EditorGrid::Position)
              .property("color", &EditorGrid::GetColor, &EditorGrid::SetColor),
          class_<D3D11_VIEWPORT>("D3D11Viewport")
              .def_readwrite("top_left_x", &D3D11_VIEWPORT::TopLeftX)
              .def_readwrite("top_left_y", &D3D11_VIEWPORT::TopLeftY)
              .def_readwrite("width", &D3D11_VIEWPORT::Width)
              .def_readwrite("height", &D3D11_VIEWPORT::Height)
              .def_readwrite("min_depth", &D3D11_VIEWPORT::MinDepth)
              .def_readwrite("max_depth", &D3D11_VIEWPORT::MaxDepth),
          class_<Viewport, Component>("Viewport").property("bounds", &Bounds),
          class_<Camera, Component>("Camera").def_readwrite("aspect_ratio", &Camera::AspectRatio),
          class_<Model, Component>("Model")
              .def_readwrite("enable_cel", &Model::EnableCel)
              .def_readwrite("anim_scale", &Model::AnimScale)
              .def_readwrite("override_color", &Model::OverrideColor)
              .def_readwrite("override_strength", &Model::OverrideStrength)
              .def("set_animation", &Model::SetAnimation),
          class_<Sprite, Component>("Sprite").def_readwrite("tint", &Sprite::Tint),
          class_<SpriteText, Component>("SpriteText")
              .def("force_update", &SpriteText::ForceUpdate)
              .property("text", &SpriteText::GetText, &SpriteText::SetText)
              .property("font", &SpriteText::GetFont, &SpriteText::SetFont)
              .property("font_size", &SpriteText::GetFontSize, &SpriteText::SetFontSize)
              .property("max_width", &SpriteText::GetMaxWidth, &SpriteText::SetMaxWidth)
              .property("max_height", &SpriteText::GetMaxHeight, &SpriteText::SetMaxHeight)
              .property("text_color", &SpriteText::GetTextColor, &SpriteText::SetTextColor),
          class_<SubplaneProbeEvent, Event>("SubplaneProbeEvent")
              .property("coordinates", &SubplaneProbeEvent::GetCoordinates)
              .def_readwrite("intersects", &SubplaneProbeEvent::intersects),
          class_<SpriteSurface, Component>("SpriteSurface")
              .property("surface", &SpriteSurface::GetSurface)
              .property("width", &SpriteSurface::GetWidth, &SpriteSurface::SetWidth)
              .property("height", &SpriteSurface::GetHeight, &SpriteSurface::SetHeight)
              .property("dpi", &SpriteSurface::GetDpi, &SpriteSurface::SetDpi)
              .property("surface_id", &SpriteSurface::GetSurfaceId)
              .property("mouse_coordinates", &SpriteSurface::GetMouseCoordinates)
              .def_readwrite("drawing_rect", &SpriteSurface::drawing_rect)
              .def_readwrite("reactive", &SpriteSurface::Reactive)
              .def_readwrite("subplane_check", &SpriteSurface::SubplaneReactiveCheck));
}
