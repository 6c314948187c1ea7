/*
 * Gives components their default behaviour: Deserialize wraps a value in a reader for
 * DeserializeState, Attach runs Initialize with the owner already stored, and ConnectEvent keeps
 * one connection per event id.
 */
#include "runtime/Component.h"
#include "foundation/Exception.h"
#include "foundation/StructureState.h"
#include "foundation/Value.h"

Component::~Component() = default;

void Component::DeserializeState(Serialization::ParserState&) {
  throw Exception("You must implement one of the Deserialize methods!");
}

void Component::Deserialize(const Serialization::Value& value) {
  auto state = Serialization::StructureState::Create(value);
  DeserializeState(*state);
}

void Component::Reload(const Serialization::Value&) {}

void Component::EditorSave(Serialization::Value&) {}

void Component::Attach(Entity* owner, Space* space) {
  owner_ = owner;
  space_ = space;
  Initialize(owner, space);
  // Set last, so a throwing Initialize leaves the component marked uninitialised.
  initialized_ = true;
}

bool Component::ConnectEvent(EventHierarchy& node, EventId id, std::unique_ptr<EventConnection> handler) {
  // Checked before Connect, so a duplicate never reaches the node.
  if (connections_.count(id)) return false;
  connections_.emplace(id, node.Connect(id, std::shared_ptr<EventConnection>(std::move(handler))));
  return true;
}
