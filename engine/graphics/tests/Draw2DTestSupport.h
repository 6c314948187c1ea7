#pragma once
// A running game with one empty space "Draw" on the real renderer, whose
// entities are made from JSON text, and the pixels of their HUD textures.
#include <string>
#include <luabind/luabind.hpp>
#include "GraphicsTestSupport.h"
#include "graphics/components/SpriteSurface.h"
#include "graphics/components/SpriteText.h"
#include "runtime/world/Entity.h"
#include "runtime/world/EntitySystem.h"
#include "runtime/world/Space.h"

namespace graphicstest {

struct Pixel {
  int b = 0, g = 0, r = 0, a = 0;
  bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(r " << p.r << ", g " << p.g << ", b " << p.b << ", a " << p.a << ")";
}
constexpr Pixel none{0, 0, 0, 0};
constexpr Pixel red{0, 0, 255, 255};
constexpr Pixel blue{255, 0, 0, 255};

// A running game with one empty space "Draw"; entities made from JSON text.
class Draw2D : public GraphicsTest {
 public:
  void SetUp() override {
    GraphicsTest::SetUp();
    ASSERT_EQ(Lua("require('Game.Config').values['Graphics.Fullscreen'] = false"), "");
    game->SetStartLevel("assets:/Levels/Draw.json");
    Add({"Time", "Message", "Entity", "Graphics"});
    Start();
    luabind::globals(L)["entities"] = static_cast<System*>(game->GetSystem("Entity"));
    Frame();
    ASSERT_EQ(Lua(R"(space = entities:get_space('Draw')
      function make(name, components)
        _G[name] = space:create_child(serialization.parse_json(
          '{"Entity": {"Name": "' .. name .. '"}, "Components": {"Transform": {}' .. components .. '}}'))
      end)"),
              "");
  }
  Space* DrawSpace() { return dynamic_cast<EntitySystem*>(game->GetSystem("Entity"))->GetSpace("Draw"); }
  template <typename T>
  T* ComponentOf(const std::string& entity, const char* type) {
    Entity* e = DrawSpace()->FindChild(entity);
    return e ? dynamic_cast<T*>(e->GetComponent(type)) : nullptr;
  }
  // A surface "S" of these units and DPI, with a Context "ctx" on it and a
  // few brushes; the error text, or "".
  std::string Surface(int width, int height, float dpi, const std::string& more = "") {
    return Lua("make('S', [[, \"SpriteSurface\": {\"Width\": " + std::to_string(width) +
               ", \"Height\": " + std::to_string(height) + ", \"DPI\": " + std::to_string(dpi) + more + R"(}]])
      surface = S:get_component('SpriteSurface')
      ctx = draw2d.Context(surface.surface)
      red = ctx.brushes:solid_color(draw2d.Color(1, 0, 0))
      blue = ctx.brushes:solid_color(draw2d.Color(0, 0, 1)))");
  }
  // Draws the chunk between "begin" and "finish" on a cleared surface.
  std::string Drawn(const std::string& chunk) { return Lua("ctx:begin() ctx:clear() " + chunk + " ctx:finish()"); }

  Rendering::IHudObject* Hud(const std::string& entity = "S") {
    if (auto* s = ComponentOf<SpriteSurface>(entity, "SpriteSurface")) return s->Hud();
    if (auto* t = ComponentOf<SpriteText>(entity, "SpriteText")) return t->Hud();
    return nullptr;
  }
  Pixel At(int x, int y, const std::string& entity = "S") {
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(Hud(entity)->GetInterface(uuid_of<ID3D11Texture2D>(), reinterpret_cast<void**>(texture.GetAddressOf())),
              S_OK);
    SoftwareDevice::SurfacePixels p;
    EXPECT_EQ(SoftwareDevice::LockPixels(texture.Get(), 0, &p), S_OK);
    Pixel result{-1, -1, -1, -1};
    if (p.data && x >= 0 && y >= 0 && static_cast<UINT>(x) < p.width && static_cast<UINT>(y) < p.height) {
      const BYTE* q = p.data + static_cast<std::size_t>(y) * p.rowPitch + static_cast<std::size_t>(x) * 4;
      result = {q[0], q[1], q[2], q[3]};
    }
    SoftwareDevice::UnlockPixels(texture.Get(), 0);
    return result;
  }
  // Pixels in [x0, x1) × [y0, y1) that are not transparent.
  int Covered(int x0, int y0, int x1, int y1, const std::string& entity = "S") {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y, entity).a != 0;
    return n;
  }
  Rendering::PixelSize Requested(const std::string& entity, Rendering::Float2* logical = nullptr) {
    Rendering::PixelSize pixels{};
    EXPECT_EQ(Hud(entity)->GetRequestedSize(logical, &pixels), S_OK);
    return pixels;
  }
};

}  // namespace graphicstest
