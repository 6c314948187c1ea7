// Native event delivery against the plainest loop over the same handlers:
// Dispatch to 1 ... 10,000 handlers of one node against a vector of
// std::function, and DispatchDown over a tree of 10,000 entities (every
// entity listening, and 1 in 100) against a loop over the listening
// handlers in the same order.
#include <functional>
#include <memory>
#include <vector>
#include "BenchSupport.h"
#include "runtime/Event.h"
#include "runtime/EventHierarchy.h"
#include "runtime/world/Entity.h"

namespace {

// A native component's handler: reads the event, keeps a little state.
struct Listener {
  double total = 0;
  void OnUpdate(UpdateEvent& event) { total += event.dt; }
};

using Loop = std::vector<std::function<void(UpdateEvent&)>>;

void DispatchPair(int handlers) {
  struct Setup {
    std::vector<std::unique_ptr<Listener>> listeners;
    EventHierarchy node;
    std::vector<ConnectionRecord> records;
    Loop loop;
  };
  auto setup = std::make_shared<Setup>();
  const EventId id = EventId::FromName("bench_update");
  for (int i = 0; i < handlers; ++i) {
    setup->listeners.push_back(std::make_unique<Listener>());
    Listener* listener = setup->listeners.back().get();
    setup->records.push_back(setup->node.Connect(id, listener, &Listener::OnUpdate));
    setup->loop.push_back([listener](UpdateEvent& e) { listener->OnUpdate(e); });
  }
  const std::string name = "Events/Dispatch/" + std::to_string(handlers);
  bench::PairOptions ns;
  ns.unit = handlers >= 1000 ? benchmark::kMicrosecond : benchmark::kNanosecond;
  bench::RegisterPair(
      name,
      [setup, id](benchmark::State& state) {
        UpdateEvent event(id, 0.016);
        for (auto _ : state) setup->node.Dispatch(event);
        benchmark::DoNotOptimize(setup->listeners[0]->total);
      },
      [setup, id](benchmark::State& state) {
        UpdateEvent event(id, 0.016);
        for (auto _ : state) {
          for (auto& f : setup->loop) f(event);
        }
        benchmark::DoNotOptimize(setup->listeners[0]->total);
      },
      ns);
}

// A root with 1,000 children of 9 children each: 10,001 entities, made in
// the order a level file would make them.
void DispatchDownPair(int every, const char* label) {
  struct Setup {
    std::unique_ptr<Entity> root;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<ConnectionRecord> records;
    Loop loop;
  };
  auto setup = std::make_shared<Setup>();
  const EventId id = EventId::FromName("bench_down");
  setup->root = std::make_unique<Entity>();
  int count = 0;
  auto listen = [&](Entity& entity) {
    if (count++ % every != 0) return;
    setup->listeners.push_back(std::make_unique<Listener>());
    Listener* listener = setup->listeners.back().get();
    setup->records.push_back(entity.Connect(id, listener, &Listener::OnUpdate));
  };
  for (int i = 0; i < 1000; ++i) {
    auto top = std::make_unique<Entity>();
    for (int j = 0; j < 9; ++j) top->AddChild(std::make_unique<Entity>());
    setup->root->AddChild(std::move(top));
  }
  // Listeners in delivery order: a node, then its children in child order.
  std::function<void(Entity&)> visit = [&](Entity& node) {
    listen(node);
    for (EventHierarchy* child : node.EventHierarchy::Children()) visit(static_cast<Entity&>(*child));
  };
  for (EventHierarchy* child : setup->root->EventHierarchy::Children()) visit(static_cast<Entity&>(*child));
  for (auto& listener : setup->listeners) {
    Listener* l = listener.get();
    setup->loop.push_back([l](UpdateEvent& e) { l->OnUpdate(e); });
  }
  bench::RegisterPair(
      std::string("Events/DispatchDown/10000/") + label,
      [setup, id](benchmark::State& state) {
        UpdateEvent event(id, 0.016);
        for (auto _ : state) setup->root->DispatchDown(event);
        benchmark::DoNotOptimize(setup->listeners[0]->total);
      },
      [setup, id](benchmark::State& state) {
        UpdateEvent event(id, 0.016);
        for (auto _ : state) {
          for (auto& f : setup->loop) f(event);
        }
        benchmark::DoNotOptimize(setup->listeners[0]->total);
      });
}

}  // namespace

int main(int argc, char** argv) {
  for (int handlers : {1, 10, 100, 1000, 10000}) DispatchPair(handlers);
  DispatchDownPair(1, "all");
  DispatchDownPair(100, "1in100");
  return bench::Main(argc, argv);
}
