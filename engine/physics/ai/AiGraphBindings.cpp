/*
 * Gives Lua scripts access to the navigation graph through luabind. A script starts from a Graph,
 * made empty or loaded from text, takes chunk views from it and reaches nodes, ids and enumerables
 * through those. The small functions ahead of the registration adapt C++ signatures that do not
 * suit a script: pairs become several return values and enumerables become callable objects. Nodes
 * are passed as shared pointers into the graph's data, so setting a node's position changes the
 * graph itself.
 */
#include "physics/ai/AiGraphBindings.h"
#include <luabind/luabind.hpp>
#include <luabind/out_value_policy.hpp>
#include <luabind/std_shared_ptr_converter.hpp>
#include "physics/ai/Graph.h"

namespace {

// Reading gives a copy, so changing a component of the vector a script got leaves the node as it
// was; the whole vector has to be assigned back through the setter.
Vector NodePosition(const GraphNode& node) { return node.position; }
void SetNodePosition(GraphNode& node, const Vector& position) { node.position = position; }

// id is bound as a pure out value, so a script passes nothing for it and gets it after the node:
// node, id = chunk:create_node().
std::shared_ptr<GraphNode> CreateNodeWithId(const GraphChunk& chunk, GraphId& id) {
  auto [node, created] = chunk.CreateNode();
  id = created;
  return node;
}

// x and y are pure out values as well: a script passes the position alone and gets two numbers, 2
// and 0 for x = 40, z = -8.
void ChunkForCoordPair(const Graph& graph, const Vector& position, std::int32_t& x, std::int32_t& y) {
  std::tie(x, y) = graph.GetChunkForCoord(position);
}

// A generic for loop calls the enumerable with its state and control values;
// both are ignored, as is a direct call's lack of them.
template <class Enumerable>
auto NextOf(Enumerable& enumerable) {
  return enumerable.Next();
}
template <class Enumerable>
auto NextInLoop(Enumerable& enumerable, const luabind::object&, const luabind::object&) {
  return enumerable.Next();
}

template <class Enumerable>
luabind::scope EnumerableClass(const char* name) {
  // luabind matches overloads by their arguments, and a direct call brings only the object while a
  // loop brings three values, so both forms are needed.
  return luabind::class_<Enumerable>(name).def("__call", &NextOf<Enumerable>).def("__call", &NextInLoop<Enumerable>);
}

}  // namespace

void RegisterAiGraphModule(lua_State* L) {
  using namespace luabind;
  using MutableGetChunk = GraphChunk (Graph::*)(std::int32_t, std::int32_t);
  using ConstGetChunk = ConstGraphChunk (Graph::*)(std::int32_t, std::int32_t) const;
  // ConstGraphChunk comes before GraphChunk because luabind looks up the base while it registers
  // the derived class. The casts on GetChunk choose between overloads that differ only in
  // constness; without them the name is ambiguous.
  module(L, "ai_graph")[(class_<GraphId>("GraphId")
                             .def(constructor<std::int32_t, std::int32_t, std::uint32_t>())
                             .def_readonly("chunk_x", &GraphId::chunk_x)
                             .def_readonly("chunk_y", &GraphId::chunk_y)
                             .def_readonly("node", &GraphId::node),
                         class_<GraphNode, std::shared_ptr<GraphNode>>("GraphNode")
                             .def_readonly("id", &GraphNode::id)
                             .property("position", &NodePosition, &SetNodePosition),
                         EnumerableClass<GraphNodeEnumerable>("GraphNodeEnumerable"),
                         EnumerableClass<ConstGraphNodeEnumerable>("ConstGraphNodeEnumerable"),
                         EnumerableClass<ConstGraphConnectionEnumerable>("ConstGraphConnectionEnumerable"),
                         class_<ConstGraphChunk>("ConstGraphChunk")
                             .property("valid", &ConstGraphChunk::Valid)
                             .property("nodes", &ConstGraphChunk::Nodes)
                             .property("source_connections", &ConstGraphChunk::SourceConnections)
                             .property("destination_connections", &ConstGraphChunk::DestinationConnections)
                             .def("owns", &ConstGraphChunk::Owns)
                             .def("get_node", &ConstGraphChunk::GetNode),
                         class_<GraphChunk, ConstGraphChunk>("GraphChunk")
                             .property("nodes", &GraphChunk::Nodes)
                             .def("get_node", &GraphChunk::GetNode)
                             .def("create_node", &CreateNodeWithId, pure_out_value(_2)),
                         class_<Graph>("Graph")
                             .def(constructor<>())
                             .scope[def("load_data", &Graph::LoadData)]
                             .def("save_data", &Graph::SaveData)
                             .def("create_chunk", &Graph::CreateChunk)
                             .def("get_chunk", static_cast<MutableGetChunk>(&Graph::GetChunk))
                             .def("get_chunk", static_cast<ConstGetChunk>(&Graph::GetChunk))
                             .def("get_chunk_for_coord", &ChunkForCoordPair, pure_out_value(_3) + pure_out_value(_4))
                             .def("debug_print", &Graph::DebugPrint))];
}
