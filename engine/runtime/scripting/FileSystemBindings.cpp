/*
 * Exposes the file functions to Lua as the "fs" module. Most entries bind the C++ functions
 * directly; directory walks and dialogs need adapters, which turn a walk into an iterator function
 * and a Lua table into a filter list. The adapters check the script's values before the dialog
 * opens and report mistakes with the script-side function name and the filter's position.
 */
#include <stdexcept>
#include <string>
#include <vector>
extern "C" {
#include <lua.h>
}
#include <luabind/luabind.hpp>
#include "runtime/scripting/FileSystem.h"
#include "runtime/scripting/LuaFunctor.h"
#include "runtime/scripting/ScriptBindings.h"
#include "win32/Shell.h"

namespace {

// The walk is held by a shared pointer, so copies of the lambda continue one walk instead of each
// starting from its own position.
LuaFunctorObjectObjectObject DirIter(const std::string& root, bool full) {
  auto walk = std::make_shared<FileSystem::DirWalk>(root, full);
  // The generic for's state and control values are not needed: the walk
  // keeps its place itself.
  return LuaFunctorObjectObjectObject([walk](luabind::object state, luabind::object) -> luabind::object {
    std::optional<std::string> next = walk->Next();
    // The state argument serves to reach the interpreter in which the path string is created. An
    // object without a value marks the end of the walk.
    if (!next || !state.interpreter()) return {};
    return luabind::object(state.interpreter(), *next);
  });
}

// Tests the type strictly, so a number is refused although Lua could convert it. A message reads:
// open_file: filter 2 needs a string "ext".
std::string FilterField(const luabind::object& entry, const char* field, int position, const char* caller) {
  const luabind::object value = entry[field];
  if (luabind::type(value) != LUA_TSTRING) {
    throw std::invalid_argument(std::string(caller) + ": filter " + std::to_string(position) + " needs a string \"" +
                                field + "\"");
  }
  return luabind::object_cast<std::string>(value);
}

luabind::object ShowDialog(const luabind::object& filters, bool save) {
  // Used only in error messages; it must match the names registered in BindFileSystem.
  const char* caller = save ? "save_file" : "open_file";
  if (luabind::type(filters) != LUA_TTABLE)
    throw std::invalid_argument(std::string(caller) + ": filters must be a table");
  std::vector<FileDialogFilter> list;
  int position = 0;
  for (luabind::iterator entry(filters), end; entry != end; ++entry) {
    // Counts the entries visited, starting at 1, and so need not equal the entry's key in the
    // table.
    ++position;
    const luabind::object value = *entry;
    if (luabind::type(value) != LUA_TTABLE) {
      throw std::invalid_argument(std::string(caller) + ": filter " + std::to_string(position) + " must be a table");
    }
    list.push_back({FilterField(value, "name", position, caller), FilterField(value, "ext", position, caller)});
  }
  lua_State* L = filters.interpreter();
  const std::optional<std::string> chosen = FileSystem::FileDialog(save, list);
  // A cancelled dialog and a failed one both arrive here as no value, so the script gets nil for
  // either.
  return chosen ? luabind::object(L, *chosen) : LuaConversion::Nil(L);
}

luabind::object OpenFile(const luabind::object& filters) { return ShowDialog(filters, false); }
luabind::object SaveFile(const luabind::object& filters) { return ShowDialog(filters, true); }

}  // namespace

// Returns the definitions without registering them; BindFileSystemModule places them in the
// module. "rm_dir" is bound to RemoveAll, so it also deletes plain files and whole trees.
// ByteBuffer is registered here without a constructor or methods: scripts get one from read_bytes
// and can pass it on to write_bytes.
luabind::scope BindFileSystem() {
  using namespace luabind;
  return (def("common_dir", &FileSystem::CommonDir), def("current_dir", &FileSystem::CurrentDir),
          def("combine", &FileSystem::Combine), def("file_name", &FileSystem::FileName),
          def("exists", &FileSystem::Exists), def("mk_dirs", &FileSystem::MakeDirs),
          def("rm_dir", &FileSystem::RemoveAll), def("copy", &FileSystem::Copy), def("dir_iter", &DirIter),
          def("open_file", &OpenFile), def("save_file", &SaveFile),
          class_<LuaFile>("File")
              .def(constructor<const std::string&>())
              .def("read_string", &LuaFile::ReadString)
              .def("write_string", &LuaFile::WriteString)
              .def("read_bytes", &LuaFile::ReadBytes)
              .def("write_bytes", &LuaFile::WriteBytes),
          class_<LuaByteBuffer>("ByteBuffer"));
}

void BindFileSystemModule(lua_State* L) { luabind::module(L, "fs")[BindFileSystem()]; }
