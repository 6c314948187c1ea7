/*
 * Draws a square grid as debug lines. Deserialize fills the fields and rejects sizes that the
 * later arithmetic could not handle; Initialize creates an empty line object and puts it in the
 * scene. The vertices are built at the first "before_draw" and again whenever changed_ is set,
 * while the transform is sent at every draw. Vertices are relative to the grid's centre, so moving
 * the grid needs no rebuild.
 */
#include "graphics/components/EditorGrid.h"
#include <cmath>
#include <cstdio>
#include <luabind/object.hpp>
#include <vector>
#include "Rendering/IScene.h"
#include "foundation/Exception.h"
#include "foundation/properties/PropertyReaders.h"
#include "graphics/GraphicsPropertyReaders.h"
#include "graphics/components/RenderComponent.h"
#include "runtime/world/Space.h"

namespace {
PropertyTypeRegistry& Record() {
  static PropertyTypeRegistry record;
  return record;
}

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
}  // namespace

EditorGrid::EditorGrid() = default;

EditorGrid::~EditorGrid() {
  if (IsInitialized()) rendercomponent::RemoveFromScene(GetSpace(), handle_, "grid");
}

void EditorGrid::RegisterProperties() {
  static const bool registered = [] {
    RegisterPropertyType<Vector>("Vector", sizeof(Vector));
    RegisterPropertyType<bool>("bool", 1);
    RegisterPropertyType<float>("float", 4);
    PropertyTypeRegistry& record = Record();
    PropertyTypeRegistry::Define(record, TypeName(), sizeof(EditorGrid), &ReadStructureProperty);
    // Sample object for measuring offsets; it is never initialized. The defaults below repeat the
    // member initializers and must stay equal to them.
    const EditorGrid g;
    using rendercomponent::OffsetIn;
    PropertyTypeRegistry::AddProperty<Vector>(record, "Position", OffsetIn(&g, g.Position),
                                              MakePropertyDefault(Vector(0, 0, 0, 1)));
    PropertyTypeRegistry::AddProperty<Vector>(record, "Color", OffsetIn(&g, g.Color),
                                              MakePropertyDefault(Vector(0, 0, 0, 1)));
    PropertyTypeRegistry::AddProperty<bool>(record, "SnapXZ", OffsetIn(&g, g.SnapXZ), MakePropertyDefault(true));
    PropertyTypeRegistry::AddProperty<float>(record, "GridSpacing", OffsetIn(&g, g.GridSpacing),
                                             MakePropertyDefault(1.0f));
    PropertyTypeRegistry::AddProperty<float>(record, "GridSize", OffsetIn(&g, g.GridSize), MakePropertyDefault(50.0f));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& EditorGrid::Properties() {
  RegisterProperties();
  return Record();
}

void EditorGrid::InjectDependencies(DependencyContext&) {}

void EditorGrid::Deserialize(const Serialization::Value& value) {
  const PropertyTarget target{&Properties(), this};
  PropertyTypeRegistry::ReadProperties(Properties(), value, &target);
  // Checked before the division below. The isfinite test is needed for NaN, since every ordered
  // comparison with NaN is false and it would pass the second test.
  if (!std::isfinite(GridSpacing) || GridSpacing <= 0.0f) {
    throw Exception("EditorGrid GridSpacing must be a finite number above 0, not " + Number(GridSpacing));
  }
  if (!std::isfinite(GridSize) || GridSize < 0.0f) {
    throw Exception("EditorGrid GridSize must be a finite number of at least 0, not " + Number(GridSize));
  }
  // The same line count as in Rebuild, taken in double so that a huge quotient is compared before
  // anything is cast to an integer. Size 50 with spacing 1 gives 51, while 100000 with 1 gives
  // 100001 and throws. The message spells out the limit, so change it together with kMaxLines.
  if (std::trunc(static_cast<double>(GridSize) / GridSpacing) + 1 > kMaxLines) {
    throw Exception("EditorGrid GridSize " + Number(GridSize) + " with GridSpacing " + Number(GridSpacing) +
                    " gives more than 100000 lines each way");
  }
}

void EditorGrid::Initialize(Entity*, Space* space) {
  const Rendering::Float4x3 matrix = GridMatrix();
  ThrowIfFailed(
      rendercomponent::RequireRenderSystem("An EditorGrid")->CreateDebugLines(lines_.ReleaseAndGetAddressOf()));
  ThrowIfFailed(space->GetScene()->AddDebugLines(lines_.Get(), &matrix, &handle_));
  ConnectEvent(*space, "before_draw", this, &EditorGrid::BeforeDraw);
}

luabind::object EditorGrid::ToLua(lua_State* L) { return luabind::object(L, this); }

void EditorGrid::SetColor(const Vector& color) {
  Color = color;
  // Only marks the change. Code that writes Color, GridSpacing or GridSize directly does not set
  // this, so the old vertices stay.
  changed_ = true;
}

Rendering::Float4x3 EditorGrid::GridMatrix() const {
  float x = Position.x, z = Position.z;
  if (SnapXZ) {
    // fmod keeps the sign of x, so snapping goes toward zero: with spacing 1, 2.7 becomes 2 and
    // -2.7 becomes -2. The spacing must not be 0, for which fmod gives NaN.
    x -= std::fmod(x, GridSpacing);
    z -= std::fmod(z, GridSpacing);
  }
  return Rendering::Float4x3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, Position.y, z}}};
}

void EditorGrid::BeforeDraw() {
  // Rebuilding comes first, so the new lines and the transform belong to the same frame.
  if (changed_) Rebuild();
  const Rendering::Float4x3 matrix = GridMatrix();
  ThrowIfFailed(GetSpace()->GetScene()->SetTransform(handle_, &matrix));
}

void EditorGrid::Rebuild() {
  // Bounded when read: n is at most 100000.
  const auto n = static_cast<std::uint32_t>(GridSize / GridSpacing) + 1;
  const float h = GridSize * 0.5f;
  // Lines run one spacing past the outermost crossing line. For size 50 and spacing 1, h is 25,
  // reach is 26, and the 51 lines lie from 25 down to -25. Size 0 still gives one line each way,
  // crossing at the centre.
  const float reach = h + GridSpacing;
  const Rendering::Float3 color{Color.x, Color.y, Color.z};
  std::vector<DebugLineVertex> vertices;
  // Two directions with two end points per line: 51 lines each way make 204 vertices.
  vertices.reserve(4 * static_cast<std::size_t>(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    const float z = h - static_cast<float>(i) * GridSpacing;
    vertices.push_back({{reach, 0, z}, color});
    vertices.push_back({{-reach, 0, z}, color});
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const float x = h - static_cast<float>(i) * GridSpacing;
    vertices.push_back({{x, 0, reach}, color});
    vertices.push_back({{x, 0, -reach}, color});
  }
  ThrowIfFailed(lines_->SetLines(static_cast<UINT32>(vertices.size()), vertices.data()));
  // Cleared only after SetLines succeeded; if it throws, the next draw tries again.
  changed_ = false;
}
