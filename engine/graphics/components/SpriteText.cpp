/*
 * Renders a string into a HUD object's texture and shows it as a sprite sized to the text. Setters
 * store a value and raise changed_ under lock_; UpdateWhenChanged, called from BeforeDraw or
 * ForceUpdate, lowers the flag and runs Render. Render lays out the text, writes the entity's
 * size, resizes the HUD object and draws. The strings, the colour and changed_ are guarded by
 * lock_, while the float properties are atomic so that their getters need no lock. Initialize must
 * come before any update, as it supplies the text factory and the HUD object.
 */
#include "graphics/components/SpriteText.h"
#include <cmath>
#include <limits>
#include <mutex>
#include <luabind/object.hpp>
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "graphics/GraphicsEnumerations.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "graphics/components/RenderComponent.h"
#include "graphics/draw2d/Draw2DFonts.h"
#include "runtime/world/DependencyContext.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

// Maxima of 1 DIP or less mean no limit.
float LayoutLimit(float dips) { return dips <= 1.0f ? 4096.0f : dips; }
}  // namespace

SpriteText::SpriteText() = default;

SpriteText::~SpriteText() {
  if (IsInitialized()) rendercomponent::RemoveFromScene(GetSpace(), spriteHandle_, "text sprite");
}

void SpriteText::RegisterProperties() {
  static const bool registered = [] {
    RegisterGraphicsEnumerationTypes();
    RegisterPropertyType<std::atomic<float>>("std::atomic<float>", 4);
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(SpriteText), &ReadStructureProperty);
    const SpriteText t;
    using rendercomponent::OffsetIn;
    PropertyTypeRegistry::AddProperty<std::u16string>(record, "Text", OffsetIn(&t, t.Text), MakePropertyText(""));
    PropertyTypeRegistry::AddProperty<std::u16string>(record, "Font", OffsetIn(&t, t.Font), MakePropertyText(""));
    PropertyTypeRegistry::AddProperty<std::atomic<float>>(record, "FontSize", OffsetIn(&t, t.FontSize),
                                                          MakePropertyDefault(72.0f));
    PropertyTypeRegistry::AddProperty<std::atomic<float>>(record, "DPI", OffsetIn(&t, t.DPI),
                                                          MakePropertyDefault(192.0f));
    PropertyTypeRegistry::AddProperty<std::atomic<float>>(record, "MaxWidth", OffsetIn(&t, t.MaxWidth),
                                                          MakePropertyDefault(0.0f));
    PropertyTypeRegistry::AddProperty<Vector>(record, "TextColor", OffsetIn(&t, t.TextColor),
                                              MakePropertyDefault(Vector(1.0f, 1.0f, 1.0f, 1.0f)));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& SpriteText::Properties() {
  RegisterProperties();
  return Record();
}

void SpriteText::InjectDependencies(DependencyContext& context) { context.Resolve("Transform", transform_); }

void SpriteText::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
  const float dpi = DPI.load();
  if (!std::isfinite(dpi) || dpi <= 0.0f)
    throw Exception("SpriteText \"DPI\" must be a finite number above 0, not " + std::to_string(dpi));
}

void SpriteText::Initialize(Entity*, Space* space) {
  const ComPtr<Rendering::IRenderSystem> renderSystem = rendercomponent::RequireRenderSystem("A SpriteText");
  ThrowIfFailed(renderSystem->GetTextFactory(textFactory_.ReleaseAndGetAddressOf()));
  ThrowIfFailed(renderSystem->CreateHudObject(hud_.ReleaseAndGetAddressOf()));
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  // The 0 stands where the other sprites pass their Billboarded flag, so a text is not
  // billboarded.
  ThrowIfFailed(space->GetScene()->AddSprite(hud_.Get(), &world, 0u, &spriteHandle_));
  ThrowIfFailed(hud_->Resize(1.0f, 1.0f, 1, 1));
  ComPtr<ID2D1RenderTarget> target;
  ThrowIfFailed(hud_->GetRenderTarget(target.GetAddressOf()));
  // GetRenderTarget can succeed and still leave no target, which would otherwise be dereferenced
  // below.
  if (!target) throw HRESULTException(E_POINTER);
  // Fully transparent, so the sprite shows nothing until the first BeforeDraw, where changed_,
  // true from construction, brings the text.
  const D2D1_COLOR_F clear{0, 0, 0, 0};
  target->BeginDraw();
  target->Clear(&clear);
  ThrowIfFailed(target->EndDraw());
  ConnectEvent(*space, "before_draw", this, &SpriteText::BeforeDraw);
}

luabind::object SpriteText::ToLua(lua_State* L) { return luabind::object(L, this); }

void SpriteText::BeforeDraw() {
  UpdateWhenChanged();
  // Comes after the update, which may have written a new Size to the transform, and before the
  // matrix is read.
  transform_->Update();
  const Rendering::Float4x3 world = rendercomponent::ToFloat4x3(transform_->GetDrawMatrix());
  ThrowIfFailed(GetSpace()->GetScene()->SetTransform(spriteHandle_, &world));
}

// Redraws the texture and sets the entity's size, but the sprite's matrix reaches the scene only
// in the next BeforeDraw.
void SpriteText::ForceUpdate() { UpdateWhenChanged(); }

std::string SpriteText::GetText() const {
  std::shared_lock hold(lock_);
  return WideToUtf8(Text);
}

void SpriteText::SetText(const std::string& text) { StoreText(Text, text); }

std::string SpriteText::GetFont() const {
  std::shared_lock hold(lock_);
  return WideToUtf8(Font);
}

void SpriteText::SetFont(const std::string& font) { StoreText(Font, font); }

// Converts before taking the lock, to hold it only for the compare and the store. Writing the same
// text again does not cause a redraw.
void SpriteText::StoreText(std::u16string& field, const std::string& text) {
  const std::u16string wide = Utf8ToWide(text);
  std::unique_lock hold(lock_);
  if (wide == field) return;
  changed_ = true;
  field = wide;
}

Vector SpriteText::GetTextColor() const {
  std::shared_lock hold(lock_);
  return TextColor;
}

void SpriteText::SetTextColor(const Vector& color) {
  std::unique_lock hold(lock_);
  if (color.x == TextColor.x && color.y == TextColor.y && color.z == TextColor.z && color.w == TextColor.w) return;
  changed_ = true;
  TextColor = color;
}

void SpriteText::Store(std::atomic<float>& field, float value) {
  std::unique_lock hold(lock_);
  if (field.load() == value) return;
  changed_ = true;
  field.store(value);
}

UINT32 SpriteText::PixelSide(double dips, double dpi) {
  // Rounds up so that a partly covered last pixel is kept: 10 DIPs at 100 give 10.42, hence 11
  // pixels.
  const double pixels = std::ceil(dips * dpi / 96.0);
  if (std::isnan(pixels) || pixels <= 0.0) return 0;
  if (pixels >= static_cast<double>(std::numeric_limits<UINT32>::max())) return std::numeric_limits<UINT32>::max();
  return static_cast<UINT32>(pixels);
}

// Looks at the flag under a shared lock first, so frames without a change do not shut out readers.
// A shared lock cannot be upgraded, so it is released and the flag tested again under the
// exclusive one, as another thread may have rendered in between.
void SpriteText::UpdateWhenChanged() {
  {
    std::shared_lock hold(lock_);
    if (!changed_) return;
  }
  std::unique_lock hold(lock_);
  if (!changed_) return;
  changed_ = false;
  Render();
}

// Runs with lock_ held exclusively, which keeps Text and Font still while DirectWrite reads them.
// It must not call the locking getters or setters: the mutex is not recursive and would deadlock.
void SpriteText::Render() {
  const float dpi = DPI.load();
  ComPtr<IDWriteTextFormat> format;
  ThrowIfFailed(textFactory_->CreateTextFormat(Font.c_str(), nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                               DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, FontSize.load(),
                                               u"en-US", format.GetAddressOf()));
  // Leading and near alignment start the text at the layout's top left corner, so a target of the
  // measured size, drawn from (0, 0), fits even when the layout box is far larger.
  ThrowIfFailed(format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING));
  ThrowIfFailed(format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_NEAR));
  ComPtr<IDWriteTextLayout> layout;
  // The maxima are in world units, so dpi turns them into DIPs: 2 units at 192 wrap at 384, while
  // 0 falls to the 4096 default.
  ThrowIfFailed(textFactory_->CreateTextLayout(Text.c_str(), static_cast<UINT32>(Text.size()), format.Get(),
                                               LayoutLimit(dpi * MaxWidth.load()), LayoutLimit(dpi * maxHeight_.load()),
                                               layout.GetAddressOf()));
  DWRITE_TEXT_METRICS metrics{};
  ThrowIfFailed(layout->GetMetrics(&metrics));
  // Empty text measures 0 wide. At least 1 DIP keeps the entity's size and the texture's sides
  // above 0.
  const float w = std::max(1.0f, metrics.width);
  const float h = std::max(1.0f, metrics.height);

  // At 192, a text of 384 by 96 DIPs makes the entity 2 by 0.5 units and the texture 768 by 192
  // pixels. The division relies on the DPI check in Deserialize.
  transform_->Size = Vector(w / dpi, h / dpi, 1.0f, 1.0f);
  // S_FALSE is a rebuilt texture, a success.
  ThrowIfFailed(hud_->Resize(w, h, PixelSide(w, dpi), PixelSide(h, dpi)));
  // Fetched after the resize, which may have rebuilt the texture.
  ComPtr<ID2D1RenderTarget> target;
  ThrowIfFailed(hud_->GetRenderTarget(target.GetAddressOf()));
  if (!target) throw HRESULTException(E_POINTER);

  const D2D1_COLOR_F color{TextColor.x, TextColor.y, TextColor.z, TextColor.w};
  ComPtr<ID2D1SolidColorBrush> brush;
  ThrowIfFailed(target->CreateSolidColorBrush(&color, nullptr, brush.GetAddressOf()));
  const D2D1_COLOR_F clear{0, 0, 0, 0};
  target->BeginDraw();
  target->Clear(&clear);
  target->DrawTextLayout(D2D1_POINT_2F{0, 0}, layout.Get(), brush.Get(),
                         draw2d::TextDrawOptions(D2D1_DRAW_TEXT_OPTIONS_NONE));
  // Clear and DrawTextLayout return nothing; Direct2D reports their errors here.
  ThrowIfFailed(target->EndDraw());
}
