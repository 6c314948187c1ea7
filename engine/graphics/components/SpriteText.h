#pragma once
// A text shown in the world: a sprite whose texture is a HUD object on
// which the text is laid out and drawn. When a text property changes, the
// text is drawn again before the next frame (or at once on
// "force_update"); the texture is resized to the text and the entity's size
// set to the text's proportions, DPI pixels per world unit.
#include <atomic>
#include <shared_mutex>
#include <string>
#include "Rendering/IHudObject.h"
#include "Rendering/Types.h"
#include "d2d/D2D1.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"
#include "win32/ComPtr.h"

class PropertyTypeRegistry;
class Transform;

class QUORVEL_EXPORT SpriteText : public Component {
 public:
  SpriteText();
  ~SpriteText() override;

  static std::string TypeName() { return "SpriteText"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  // A "DPI" that is not a finite number above 0 throws Exception: it would
  // give the sprite an infinite or negative size.
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void BeforeDraw();
  // Renders now when something changed.
  void ForceUpdate();

  std::string GetText() const;
  void SetText(const std::string& text);
  std::string GetFont() const;
  void SetFont(const std::string& font);
  float GetFontSize() const { return FontSize.load(); }
  void SetFontSize(float size) { Store(FontSize, size); }
  float GetMaxWidth() const { return MaxWidth.load(); }
  void SetMaxWidth(float width) { Store(MaxWidth, width); }
  float GetMaxHeight() const { return maxHeight_.load(); }
  void SetMaxHeight(float height) { Store(maxHeight_, height); }
  Vector GetTextColor() const;
  void SetTextColor(const Vector& color);

  // The pixel size of a text measuring w × h DIPs at dpi DIPs per world
  // unit: ceil(w × dpi / 96) each, in double; NaN or negative give 0 and
  // the result saturates at 32 bits.
  static UINT32 PixelSide(double dips, double dpi);
  // The HUD object the sprite shows; null before Initialize.
  Rendering::IHudObject* Hud() const { return hud_.Get(); }

  std::u16string Font;
  std::u16string Text;
  std::atomic<float> FontSize{72.0f};
  std::atomic<float> MaxWidth{0.0f};
  std::atomic<float> DPI{192.0f};
  Vector TextColor{1.0f, 1.0f, 1.0f, 1.0f};

 private:
  // A write that changes the value marks the text for rendering.
  void Store(std::atomic<float>& field, float value);
  void StoreText(std::u16string& field, const std::string& text);
  void UpdateWhenChanged();
  void Render();

  Transform* transform_ = nullptr;
  mutable std::shared_mutex lock_;
  bool changed_ = true;
  std::atomic<float> maxHeight_{0.0f};
  SceneHandle spriteHandle_ = 0;
  ComPtr<IDWriteFactory> textFactory_;
  ComPtr<Rendering::IHudObject> hud_;
};
