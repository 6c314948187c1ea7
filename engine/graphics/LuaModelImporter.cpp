/*
 * Lets Lua scripts drive one model builder. The constructor obtains the builder through the
 * current render system's asset cooker, and every later method works on that same builder, so what
 * one call loads or selects is what the next call sees. The three list methods share NameList,
 * which asks for names by index until the builder stops giving them. Most other calls pass through
 * ThrowIfFailed, so a failing HRESULT reaches the caller as an exception.
 */
#include "graphics/LuaModelImporter.h"
#include <limits>
#include <stdexcept>
#include <vector>
#include <luabind/luabind.hpp>
#include "Rendering/IAsset.h"
#include "Rendering/IAssetCooker.h"
#include "Rendering/IRenderSystem.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "graphics/components/RenderComponent.h"
#include "win32/Bstr.h"

namespace {
using NameGetter = HRESULT (Rendering::IModelBuilder::*)(UINT32, BSTR*);

// Owns one BSTR that a builder call allocates, and frees it on every way out of the loop body,
// including an exception. Copying is deleted because two owners would free the same string twice.
class OwnedBstr {
 public:
  OwnedBstr() = default;
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  // SysFreeString accepts null, so a name that was never filled in needs no check.
  ~OwnedBstr() { SysFreeString(text_); }
  // Use once per object: a second fill would overwrite the pointer without freeing the first
  // string.
  BSTR* Out() { return &text_; }
  std::string Utf8() const {
    // The length comes from the BSTR itself rather than from a search for a terminator. A null
    // BSTR is an empty string, so it becomes empty text.
    return text_ ? WideToUtf8(std::u16string_view(text_, SysStringLen(text_))) : std::string();
  }

 private:
  BSTR text_ = nullptr;
};

// {idx, name} for each name the builder gives, up to the first result that
// is not S_OK (the end of the list, or a failure alike). `each` may add to
// an entry.
template <typename Each>
luabind::object NameList(lua_State* L, Rendering::IModelBuilder& builder, NameGetter get, Each each) {
  luabind::object list = luabind::newtable(L);
  for (UINT32 i = 0;; ++i) {
    OwnedBstr name;
    if ((builder.*get)(i, name.Out()) != S_OK) break;
    luabind::object entry = luabind::newtable(L);
    entry["idx"] = i;
    entry["name"] = name.Utf8();
    each(i, entry);
    // Lua arrays start at 1 while the builder counts from 0: the first name is list[1] with idx 0.
    // Scripts must pass idx back, not the array position.
    list[i + 1] = entry;
  }
  return list;
}

luabind::object NameList(lua_State* L, Rendering::IModelBuilder& builder, NameGetter get) {
  return NameList(L, builder, get, [](UINT32, luabind::object&) {});
}

// Asks twice: the first call has no buffer and only fetches the length, the second fills the text.
// The extra zeroed char keeps the buffer terminated for the std::string constructor, even when the
// length is 0.
std::string PathOf(Rendering::IAsset& asset) {
  UINT32 length = 0;
  ThrowIfFailed(asset.GetPath(0, nullptr, &length));
  std::vector<char> text(length + 1, '\0');
  ThrowIfFailed(asset.GetPath(length, text.data(), &length));
  return std::string(text.data());
}
}  // namespace

LuaModelImporter::LuaModelImporter() {
  const ComPtr<Rendering::IRenderSystem> renderSystem = rendercomponent::RequireRenderSystem("A ModelImporter");
  ComPtr<Rendering::IAssetCooker> cooker;
  ThrowIfFailed(renderSystem->GetAssetCooker(cooker.GetAddressOf()));
  ThrowIfFailed(cooker->CreateModelBuilder(builder_.GetAddressOf()));
}

void LuaModelImporter::Load(const std::string& path) { ThrowIfFailed(builder_->Load(Utf8ToWide(path).c_str())); }

luabind::object LuaModelImporter::MeshList(lua_State* L) const {
  return NameList(L, *builder_.Get(), &Rendering::IModelBuilder::GetMeshName);
}

void LuaModelImporter::SelectMesh(std::uint32_t index) { ThrowIfFailed(builder_->SelectMesh(index)); }

void LuaModelImporter::ClearMaterials() {
  // The call in the condition does the work, so the body is empty. Any result other than S_OK ends
  // the loop without an exception.
  for (UINT32 i = 0; builder_->SetMaterialTexture(i, nullptr) == S_OK; ++i) {
  }
}

luabind::object LuaModelImporter::MaterialList(lua_State* L) const {
  Rendering::IModelBuilder& builder = *builder_.Get();
  return NameList(L, builder, &Rendering::IModelBuilder::GetMaterialName, [&](UINT32 i, luabind::object& entry) {
    ComPtr<Rendering::IAsset> texture;
    // Unlike a failed name, which just ends the list, a failure here throws and the whole list is
    // lost. A material without a texture has no "material" key, which Lua reads as nil.
    ThrowIfFailed(builder.GetMaterialTexture(i, texture.GetAddressOf()));
    if (texture) entry["material"] = PathOf(*texture.Get());
  });
}

luabind::object LuaModelImporter::AnimationList(lua_State* L) const {
  return NameList(L, *builder_.Get(), &Rendering::IModelBuilder::GetAnimationName);
}

void LuaModelImporter::ApplyMaterial(std::uint32_t index, const std::string& path) {
  // The size passed on counts the prefix but no terminator: "C:/a.png" gives 8 + 8 = 16.
  const std::string uri = "file:///" + path;
  // The render system takes a 32-bit length; a longer text would be cut.
  if (uri.size() > std::numeric_limits<UINT32>::max()) throw HRESULTException(E_NOT_VALID_STATE);
  const ComPtr<Rendering::IRenderSystem> renderSystem = rendercomponent::RequireRenderSystem("A ModelImporter");
  ComPtr<Rendering::IAsset> asset;
  ThrowIfFailed(renderSystem->CreateAsset(static_cast<UINT32>(uri.size()), uri.data(), asset.GetAddressOf()));
  ThrowIfFailed(builder_->SetMaterialTexture(index, asset.Get()));
}

// The match is exact and case-sensitive, so "convex" throws.
void LuaModelImporter::SetPhysics(const std::string& mode) {
  UINT32 value = 0;
  if (mode == "None") {
    value = 0;
  } else if (mode == "Convex") {
    value = 1;
  } else if (mode == "Triangle") {
    value = 2;
  } else {
    throw std::runtime_error("Unknown mode");
  }
  ThrowIfFailed(builder_->SetPhysicsMode(value));
}

void LuaModelImporter::Save(const std::string& path) { ThrowIfFailed(builder_->CookAndSave(Utf8ToWide(path).c_str())); }

void LuaModelImporter::SetAnimationPath(const std::string& path) {
  ThrowIfFailed(builder_->SetAnimationPath(Utf8ToWide(path).c_str()));
}

void LuaModelImporter::SetMeshType(std::int32_t type) {
  // A negative type wraps in the cast, -1 becoming 4294967295, and is left to the builder to
  // accept or refuse.
  ThrowIfFailed(builder_->SetModelType(static_cast<UINT32>(type)));
}

luabind::scope ModelImporterClass() {
  using namespace luabind;
  // These strings are the names scripts call, so renaming one breaks scripts even though the C++
  // still compiles.
  return class_<LuaModelImporter>("ModelImporter")
      .def(constructor<>())
      .def("load", &LuaModelImporter::Load)
      .def("mesh_list", &LuaModelImporter::MeshList)
      .def("select_mesh", &LuaModelImporter::SelectMesh)
      .def("clear_materials", &LuaModelImporter::ClearMaterials)
      .def("material_list", &LuaModelImporter::MaterialList)
      .def("animation_list", &LuaModelImporter::AnimationList)
      .def("apply_material", &LuaModelImporter::ApplyMaterial)
      .def("set_physics", &LuaModelImporter::SetPhysics)
      .def("save", &LuaModelImporter::Save)
      .def("set_animation_path", &LuaModelImporter::SetAnimationPath)
      .def("set_mesh_type", &LuaModelImporter::SetMeshType);
}
