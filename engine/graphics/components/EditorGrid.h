#pragma once
// A flat square grid of lines in the space's scene at a position of its own
// (not the entity's), optionally snapped to its spacing in x and z. The
// vertices are rebuilt only when the grid changed; the position goes to the
// scene every frame.
#include <string>
#include "Rendering/IDebugLines.h"
#include "Rendering/Types.h"
#include "runtime/Component.h"
#include "runtime/math/MathTypes.h"
#include "win32/ComPtr.h"

class PropertyTypeRegistry;

class QUORVEL_EXPORT EditorGrid : public Component {
 public:
  // Lines each way; 4 n vertices must fit the renderer's 32-bit count.
  static constexpr double kMaxLines = 100000;

  EditorGrid();
  ~EditorGrid() override;

  static std::string TypeName() { return "EditorGrid"; }
  static void RegisterProperties();
  static const PropertyTypeRegistry& Properties();

  void InjectDependencies(DependencyContext& context) override;
  void Deserialize(const Serialization::Value& value) override;
  void Initialize(Entity* owner, Space* space) override;
  luabind::object ToLua(lua_State* L) override;

  void BeforeDraw();
  Vector GetColor() const { return Color; }
  // Marks the grid changed: the lines are rebuilt in the next frame.
  void SetColor(const Vector& color);
  // A pure translation to the (snapped) position.
  Rendering::Float4x3 GridMatrix() const;

  Vector Position{0.0f, 0.0f, 0.0f, 1.0f};
  bool SnapXZ = true;
  Vector Color{0.0f, 0.0f, 0.0f, 1.0f};
  float GridSpacing = 1.0f;
  float GridSize = 50.0f;

 private:
  void Rebuild();

  bool changed_ = true;
  SceneHandle handle_ = 0;
  ComPtr<Rendering::IDebugLines> lines_;
};
