/*
 * Keeps a table of names for each space and reads the data of both components through property
 * records built on first use. A Findable is deserialized first, which sets Name, then Initialize
 * enters its owner under that name, and its destructor takes the entry out again. Wherever both
 * locks are needed, the lock on the set of tables is taken before the lock of a single table.
 */
#include "runtime/world/Findable.h"
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <luabind/object.hpp>
#include "foundation/properties/PropertyReaders.h"
#include "foundation/properties/PropertyTypeRegistry.h"
#include "graphics/GraphicsPropertyReaders.h"

namespace {
struct NameTable {
  std::shared_mutex lock;
  std::unordered_map<std::string, Entity*> names;
};

// Never destroyed: components may still unregister while the process exits.
struct Scopes {
  std::shared_mutex lock;
  std::unordered_map<const Space*, std::unique_ptr<NameTable>> tables;
};

Scopes& TheScopes() {
  static Scopes* scopes = new Scopes();
  return *scopes;
}

// The distance in bytes from the start of the object to the member: a member 8 bytes in gives 8.
// It is measured on a probe object because these classes have virtual functions, where offsetof is
// not guaranteed to work.
template <typename Member>
std::uint64_t OffsetIn(const void* object, const Member& member) {
  return static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(&member) -
                                    static_cast<const unsigned char*>(object));
}

PropertyTypeRegistry& FindableRecord() {
  static PropertyTypeRegistry record;
  return record;
}

PropertyTypeRegistry& ReactiveRecord() {
  static PropertyTypeRegistry record;
  return record;
}
}  // namespace

// ---- Findable ----

Findable::~Findable() {
  // Covers components that were never initialized, such as the probe in RegisterProperties.
  if (!registered_) return;
  Scopes& scopes = TheScopes();
  std::unique_lock lock(scopes.lock);
  const auto table = scopes.tables.find(registeredIn_);
  if (table == scopes.tables.end()) return;
  {
    // Looked up by the present Name, so Name must not change once Initialize has run.
    std::unique_lock names(table->second->lock);
    // Only our own entry: another entity that holds the name keeps it.
    const auto entry = table->second->names.find(Name);
    if (entry != table->second->names.end() && entry->second == Owner()) table->second->names.erase(entry);
    if (!table->second->names.empty()) return;
  }
  // The inner block has released the table's own lock, which must not be held while the table is
  // destroyed. The outer lock still keeps other threads from reaching it.
  scopes.tables.erase(table);
}

void Findable::RegisterProperties() {
  // The initializer of a function-local static runs once, even when several threads arrive
  // together, so the record is defined a single time.
  static const bool registered = [] {
    RegisterPropertyType<std::string>("std::string", sizeof(std::string));
    PropertyTypeRegistry& record = FindableRecord();
    PropertyTypeRegistry::Define(record, "Findable", sizeof(Findable), &ReadStructureProperty);
    const Findable probe;
    PropertyTypeRegistry::AddProperty<std::string>(record, "Name", OffsetIn(&probe, probe.Name),
                                                   MakePropertyText(kDefaultName));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& Findable::Properties() {
  RegisterProperties();
  return FindableRecord();
}

void Findable::Deserialize(const Serialization::Value& value) {
  const PropertyTypeRegistry& record = Properties();
  const PropertyTarget target{&record, this};
  PropertyTypeRegistry::ReadProperties(record, value, &target);
}

void Findable::Initialize(Entity* owner, Space* space) {
  // A repeated call changes nothing; the component stays registered in its first space.
  if (registered_) return;
  Scopes& scopes = TheScopes();
  // Both locks, the registry's first, as everywhere: an empty table may be
  // dropped by an unregistration meanwhile otherwise.
  std::unique_lock lock(scopes.lock);
  auto& slot = scopes.tables[space];
  if (!slot) slot = std::make_unique<NameTable>();
  NameTable* table = slot.get();
  std::unique_lock names(table->lock);
  table->names.try_emplace(Name, owner);
  registeredIn_ = space;
  // Set even when another entity already holds the name; the owner check in the destructor then
  // leaves that entry alone.
  registered_ = true;
}

luabind::object Findable::ToLua(lua_State* L) { return luabind::object(L, this); }

Entity* Findable::Find(const Space* space, const std::string& name) {
  Scopes& scopes = TheScopes();
  // Held until the return, so the table cannot be dropped while its names are searched. Shared
  // locks let several searches run at once.
  std::shared_lock lock(scopes.lock);
  const auto table = scopes.tables.find(space);
  if (table == scopes.tables.end()) return nullptr;
  std::shared_lock names(table->second->lock);
  const auto entry = table->second->names.find(name);
  return entry == table->second->names.end() ? nullptr : entry->second;
}

// ---- Reactive ----

Reactive::~Reactive() = default;

void Reactive::RegisterProperties() {
  static const bool registered = [] {
    RegisterPropertyType<bool>("bool", 1);
    PropertyTypeRegistry& record = ReactiveRecord();
    PropertyTypeRegistry::Define(record, "Reactive", sizeof(Reactive), &ReadStructureProperty);
    const Reactive probe;
    // The default repeats the initializer of Active, so the two have to be changed together.
    PropertyTypeRegistry::AddProperty<bool>(record, "Active", OffsetIn(&probe, probe.Active),
                                            MakePropertyDefault(true));
    return true;
  }();
  (void)registered;
}

const PropertyTypeRegistry& Reactive::Properties() {
  RegisterProperties();
  return ReactiveRecord();
}

void Reactive::Deserialize(const Serialization::Value& value) {
  const PropertyTypeRegistry& record = Properties();
  const PropertyTarget target{&record, this};
  PropertyTypeRegistry::ReadProperties(record, value, &target);
}

luabind::object Reactive::ToLua(lua_State* L) { return luabind::object(L, this); }
