#pragma once
// "ModelImporter" of the "graphics" module: a tool's hold on one model
// builder of the renderer. Each method maps onto builder calls; text goes
// over as UTF-16, lists come back as Lua arrays of {idx, name}, and failed
// calls are errors.
#include <cstdint>
#include <string>
#include <luabind/object_fwd.hpp>
#include "Rendering/IModelBuilder.h"
#include "foundation/Export.h"
#include "win32/ComPtr.h"

struct lua_State;
namespace luabind {
class scope;
}

class QUORVEL_EXPORT LuaModelImporter {
 public:
  // A builder of the current graphics system's render system; throws
  // Exception when there is none yet.
  LuaModelImporter();

  void Load(const std::string& path);
  luabind::object MeshList(lua_State* L) const;
  void SelectMesh(std::uint32_t index);
  // Clears textures from material 0 on until the builder refuses one.
  void ClearMaterials();
  luabind::object MaterialList(lua_State* L) const;
  luabind::object AnimationList(lua_State* L) const;
  // The texture file at the absolute path becomes the material's texture.
  void ApplyMaterial(std::uint32_t index, const std::string& path);
  // "None", "Convex" or "Triangle"; other text throws std::runtime_error
  // "Unknown mode" before the builder is asked.
  void SetPhysics(const std::string& mode);
  void Save(const std::string& path);
  void SetAnimationPath(const std::string& path);
  void SetMeshType(std::int32_t type);

 private:
  ComPtr<Rendering::IModelBuilder> builder_;
};

// The class for the "graphics" module.
luabind::scope ModelImporterClass();
