// Event ids, the event tree, connections and dispatch.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <luabind/luabind.hpp>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "TestSupport.h"
#include "foundation/Exception.h"
#include "runtime/EventHierarchy.h"
#include "runtime/Game.h"

namespace {

// Lets a plain callable stand in as a handler: the node calls Invoke and the event goes on by
// reference to fn, so a test can put its whole behaviour into a lambda.
struct FnConnection : EventConnection {
  explicit FnConnection(std::function<void(Event&)> f) : fn(std::move(f)) {}
  void Invoke(Event& e) override { fn(e); }
  std::function<void(Event&)> fn;
};

// Lambdas passed here mostly capture locals of the test by reference, so those locals have to
// outlive the last dispatch that can reach the connection.
std::shared_ptr<EventConnection> Fn(std::function<void(Event&)> f) {
  return std::make_shared<FnConnection>(std::move(f));
}

// The log is captured by reference and must outlive the handler; the label is copied, so a
// temporary string will do. Since each call appends one label, the log shows both which handlers
// ran and in what order.
std::shared_ptr<EventConnection> Record(std::vector<std::string>& log, std::string label) {
  return Fn([&log, label](Event&) { log.push_back(label); });
}

// Other tests in the same process may already have taken ids, so the ids
// here are checked relative to the first one this test is issued.
TEST(EventIds, AreIssuedFromOneOncePerNameFromAnyThread) {
  // The names in this test must not be used by another test in the process: a name already known
  // would return its old id and break the arithmetic on first below.
  const std::uint64_t first = EventId::FromName("EventIds first").Value();
  EXPECT_GE(first, 1u);
  // Id 1 is sure to have a name by now, whichever test took it, because the line above has issued
  // at least one id.
  EXPECT_NO_THROW(EventId::GetName(EventId(1))) << "the first id issued in a process is 1";
  EXPECT_THROW(EventId::GetName(EventId(0)), Exception) << "0 is never issued";
  // A new name takes the next number and a repeated one takes none. With first = 5, "second" gets
  // 6, asking for "first" again gives 5, and the raced name below gets 7.
  EXPECT_EQ(EventId::FromName("EventIds second").Value(), first + 1);
  EXPECT_EQ(EventId::FromName("EventIds first").Value(), first);
  EXPECT_EQ(EventId::GetName(EventId(first + 1)), "EventIds second");
  try {
    // Ids are handed out in sequence, so a number this far past the newest one has not been
    // reached yet.
    EventId::GetName(EventId(first + 1000));
    FAIL() << "an unknown id has no name";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Tried to get name of nonexistant id");
  }

  std::vector<std::thread> threads;
  // Each thread writes its own element and the results are read after the joins, so the vector
  // needs no lock.
  std::vector<std::uint64_t> ids(8);
  // Holds the threads in a spin until all eight exist, so that their first lookups of the new name
  // overlap as much as possible.
  std::atomic<bool> go{false};
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes i while the threads are already
    // running.
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      ids[i] = EventId::FromName("EventIds raced").Value();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  // Whichever thread wins, all eight must see the one id that was issued.
  for (auto id : ids) EXPECT_EQ(id, first + 2);
  // Shows that the threads that lost the race used up no numbers: the next new name follows
  // directly.
  EXPECT_EQ(EventId::FromName("EventIds after race").Value(), first + 3);
}

TEST(EventHierarchy, HandlersRunInConnectionOrderAndKeepItAfterADisconnect) {
  EventHierarchy node;
  std::vector<std::string> log;
  const EventId id = EventId::FromName("ordered");
  ConnectionRecord a = node.Connect(id, Record(log, "a"));
  ConnectionRecord b = node.Connect(id, Record(log, "b"));
  ConnectionRecord c = node.Connect(id, Record(log, "c"));
  EXPECT_EQ(a.Sequence(), 2u) << "the first connection of a node gets sequence number 2";
  Event e(id);
  node.Dispatch(e);
  // The middle handler is the one removed, so closing the gap in the wrong way, such as by moving
  // the last handler into it, would show as soon as more handlers followed; here the second pass
  // must give a, c.
  b.Disconnect();
  node.Dispatch(e);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "a", "c"}));
  EXPECT_EQ(node.HandlerCount(id), 2u);
}

TEST(EventHierarchy, AHandlerDisconnectedDuringADispatchIsNotCalledAndItsObjectMayGo) {
  EventHierarchy node;
  std::vector<std::string> log;
  const EventId id = EventId::FromName("disconnecting");
  auto victimObject = std::make_unique<std::string>("victim");
  // Declared empty ahead of the first handler, whose lambda refers to it, and filled in before
  // anything is dispatched.
  ConnectionRecord victim;
  ConnectionRecord first =
      node.Connect(id, Fn([&](Event&) {
                     log.push_back("first");
                     victim.Disconnect();
                     victimObject.reset();  // what a destroyed component does to its handler's object
                   }));
  // Dereferences the object that the first handler frees, so a call after the disconnect would go
  // through a null pointer and not merely add a wrong log entry.
  victim = node.Connect(id, Fn([&](Event&) { log.push_back(*victimObject); }));
  ConnectionRecord last = node.Connect(id, Record(log, "last"));
  Event e(id);
  node.Dispatch(e);
  // The first handler now disconnects a record that is already disconnected, which must have no
  // effect on the others.
  node.Dispatch(e);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "last", "first", "last"}));
}

TEST(EventHierarchy, AConnectionMadeDuringADispatchWaitsForTheNextOne) {
  EventHierarchy node;
  std::vector<std::string> log;
  const EventId id = EventId::FromName("growing");
  std::vector<ConnectionRecord> added;
  ConnectionRecord adder = node.Connect(id, Fn([&](Event&) {
                                          log.push_back("adder");
                                          // The emptiness check limits this to one new connection.
                                          // Without it the second dispatch would connect another
                                          // handler, though that one would not run until a third.
                                          if (added.empty()) added.push_back(node.Connect(id, Record(log, "added")));
                                        }));
  Event e(id);
  node.Dispatch(e);
  EXPECT_EQ(log, (std::vector<std::string>{"adder"}));
  node.Dispatch(e);
  EXPECT_EQ(log, (std::vector<std::string>{"adder", "adder", "added"}));
}

TEST(EventHierarchy, ManyHandlersRunInOrderWhileOthersAreConnectedAndDisconnected) {
  // The first handler connects enough handlers to move the node's list; the
  // second disconnects the third. The new ones run from the next dispatch.
  EventHierarchy node;
  const EventId id = EventId::FromName("crowded");
  std::vector<int> calls;
  std::vector<ConnectionRecord> records;
  std::vector<ConnectionRecord> added;
  for (int i = 0; i < 513; ++i) {
    // i is copied into each handler as its number; the vectors are captured by reference, so
    // records[2] is looked up when handler 1 runs, long after the loop has filled it.
    records.push_back(node.Connect(id, Fn([&, i](Event&) {
                                     calls.push_back(i);
                                     // Only the first dispatch finds added empty, so the 600
                                     // handlers are connected once. Their numbers start at 1000
                                     // and cannot be confused with 0 to 512.
                                     if (i == 0 && added.empty()) {
                                       for (int k = 0; k < 600; ++k) {
                                         added.push_back(
                                             node.Connect(id, Fn([&, k](Event&) { calls.push_back(1000 + k); })));
                                       }
                                     }
                                     if (i == 1) records[2].Disconnect();
                                   })));
  }
  Event e(id);
  node.Dispatch(e);
  // Handler 2 is gone before its turn and the 600 new ones have to wait, so the first dispatch
  // makes 512 calls: 0, 1, then 3 to 512.
  std::vector<int> expected{0, 1};
  for (int i = 3; i < 513; ++i) expected.push_back(i);
  EXPECT_EQ(calls, expected);
  calls.clear();
  node.Dispatch(e);
  // The second dispatch makes 512 + 600 = 1112 calls, with the newcomers after all the older
  // handlers and in the order they were connected.
  expected = {0, 1};
  for (int i = 3; i < 513; ++i) expected.push_back(i);
  for (int k = 0; k < 600; ++k) expected.push_back(1000 + k);
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(node.HandlerCount(id), 512u + 600u);
}

TEST(EventHierarchy, AnExceptionFromAHandlerEndsTheDispatch) {
  EventHierarchy node;
  std::vector<std::string> log;
  const EventId id = EventId::FromName("throwing");
  // Connected first, so the exception leaves Dispatch before b has its turn; the empty log below
  // proves that b was not tried.
  ConnectionRecord a = node.Connect(id, Fn([](Event&) { throw Exception("handler failed"); }));
  ConnectionRecord b = node.Connect(id, Record(log, "b"));
  Event e(id);
  EXPECT_THROW(node.Dispatch(e), Exception);
  EXPECT_TRUE(log.empty());
}

// A handler may destroy the node it was called from, or disconnect handlers
// that an outer dispatch of the same node still lists: none of them is
// called afterwards, and nothing freed is touched (the sanitizers watch).
TEST(EventHierarchy, HandlersMayDestroyTheirNodeOrDisconnectInNestedDispatches) {
  const EventId id = EventId::FromName("perilous");
  {
    std::vector<std::string> log;
    auto node = std::make_unique<EventHierarchy>();
    ConnectionRecord first = node->Connect(id, Fn([&](Event&) {
                                             log.push_back("first");
                                             // Frees the node while its own Dispatch is still on
                                             // the stack, so the loop that called this handler has
                                             // to notice before it looks for the next one.
                                             node.reset();
                                           }));
    ConnectionRecord second = node->Connect(id, Record(log, "second"));
    Event e(id);
    node->Dispatch(e);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    // Destroying the node also clears the records that pointed at it, even for a handler that
    // never ran.
    EXPECT_EQ(second.Node(), nullptr);
  }
  {
    std::vector<std::string> log;
    EventHierarchy node;
    // Counts calls of the nesting handler over the whole block, not the current depth: the outer
    // call sees 0, the inner one 1 and the later dispatch 2.
    int depth = 0;
    auto victimObject = std::make_unique<std::string>("victim");
    ConnectionRecord victim;
    ConnectionRecord nesting =
        node.Connect(id, Fn([&](Event& e) {
                       log.push_back("nesting" + std::to_string(depth));
                       if (depth++ == 0) {
                         node.Dispatch(e);  // the inner dispatch disconnects what the outer one lists
                       } else {
                         victim.Disconnect();
                         victimObject.reset();
                       }
                     }));
    ConnectionRecord middle = node.Connect(id, Record(log, "middle"));
    victim = node.Connect(id, Fn([&](Event&) { log.push_back(*victimObject); }));
    Event e(id);
    node.Dispatch(e);
    // The outer call logs nesting0 and dispatches again; the inner pass logs nesting1, removes the
    // victim and logs middle. Back in the outer pass middle runs once more, and the victim it had
    // listed is skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"nesting0", "nesting1", "middle", "middle"}));
    EXPECT_EQ(node.HandlerCount(id), 2u);
    log.clear();
    // depth is 2 by now, so the handler takes the branch that disconnects and does not nest again.
    node.Dispatch(e);
    EXPECT_EQ(log, (std::vector<std::string>{"nesting2", "middle"}));
  }
  {
    std::vector<std::string> log;
    auto node = std::make_unique<EventHierarchy>();
    // Tells the two calls of the same handler apart: the first dispatches again, the second
    // destroys the node. Both dispatches must then end without calling "after".
    bool nested = false;
    ConnectionRecord outer = node->Connect(id, Fn([&](Event& e) {
                                             log.push_back(nested ? "inner" : "outer");
                                             if (!nested) {
                                               nested = true;
                                               node->Dispatch(e);  // destroys the node from inside the inner dispatch
                                             } else {
                                               node.reset();
                                             }
                                           }));
    ConnectionRecord after = node->Connect(id, Record(log, "after"));
    Event e(id);
    node->Dispatch(e);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
  }
}

// DispatchDown visits children by index, re-reading the children after each
// step, so a handler that removes or adds children changes which come next
// exactly as the rule says, also after a quiet dispatch of the same tree.
TEST(EventHierarchy, DispatchDownFollowsChildrenChangedByItsHandlers) {
  const EventId id = EventId::FromName("changing");
  using Change = std::function<void(EventHierarchy & root, EventHierarchy & silent, EventHierarchy & a,
                                    EventHierarchy & c, EventHierarchy & extra)>;
  // One change made by the handler of a, with the log expected from the dispatch in which it
  // happens.
  struct Case {
    const char* name;
    bool silentFirst;  // a child without a listener in front of a, b, c
    Change byA;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing changes", true, [](auto&...) {}, {"a", "b", "c"}},
      {"a leaves: b takes its index and is passed over",
       false,
       [](EventHierarchy& root, EventHierarchy&, EventHierarchy& a, EventHierarchy&, EventHierarchy&) {
         // The children go from a, b, c to b, c while index 0 is being visited; the walk continues
         // at index 1, which is now c.
         root.RemoveChild(&a);
       },
       {"a", "c"}},
      {"a silent child in front leaves: b is passed over",
       true,
       [](EventHierarchy& root, EventHierarchy& silent, EventHierarchy&, EventHierarchy&, EventHierarchy&) {
         // With silent, a, b, c the handler of a runs at index 1. Removing silent leaves a, b, c,
         // and the next index, 2, holds c.
         root.RemoveChild(&silent);
       },
       {"a", "c"}},
      {"a listening child is added: it comes last",
       false,
       [](EventHierarchy& root, EventHierarchy&, EventHierarchy&, EventHierarchy&, EventHierarchy& extra) {
         // The new child goes to the end of the list, ahead of where the walk has got to, so the
         // same dispatch still reaches it.
         root.AddChild(&extra);
       },
       {"a", "b", "c", "extra"}},
      {"c moves away",
       false,
       [](EventHierarchy&, EventHierarchy&, EventHierarchy&, EventHierarchy& c, EventHierarchy& extra) {
         // Adding c to another node takes it away from the root. Since extra is outside the root's
         // tree here, c is not reached by that way either.
         extra.AddChild(&c);
       },
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    EventHierarchy root, silent, a, b, cNode, extra;
    if (c.silentFirst) root.AddChild(&silent);
    for (EventHierarchy* n : {&a, &b, &cNode}) root.AddChild(n);
    // Keeps the first dispatch free of changes, so that the change comes in a dispatch of a tree
    // that has been walked before in the same shape.
    bool armed = false;
    ConnectionRecord ra = a.Connect(id, Fn([&](Event&) {
                                      log.push_back("a");
                                      if (armed) c.byA(root, silent, a, cNode, extra);
                                    }));
    ConnectionRecord rb = b.Connect(id, Record(log, "b"));
    ConnectionRecord rc = cNode.Connect(id, Record(log, "c"));
    // extra listens from the start but is outside the tree, so it stays out of the first log and
    // shows up in the second only where a case adds it.
    ConnectionRecord rx = extra.Connect(id, Record(log, "extra"));
    Event e(id);
    root.DispatchDown(e);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    log.clear();
    armed = true;
    root.DispatchDown(e);
    EXPECT_EQ(log, c.expected);
    for (EventHierarchy* n : {&silent, &a, &b, &cNode, &extra}) {
      // The parent is asked for and not assumed to be the root, because one case leaves c below
      // extra and others leave nodes with no parent.
      if (n->Parent()) n->Parent()->RemoveChild(n);
    }
  }
}

// A handler that destroys the node DispatchDown reached, or an ancestor of
// it, ends the walk below the destroyed node: its children were detached
// with it. The walk of its parent goes on by index, as after any child
// leaves. Nothing freed is read (the sanitizers watch).
TEST(EventHierarchy, DispatchDownStopsBelowANodeAHandlerDestroys) {
  const EventId id = EventId::FromName("doomed");
  // The cases vary where the doomed node sits, how many handlers it has and whether it is
  // destroyed by its own handler or from below.
  struct Case {
    const char* name;
    bool doomedIsRoot;  // else a child of the root, in front of b and c
    int handlers;       // on the doomed node; the first destroys it
    bool byKid;         // else the doomed node's child destroys it
    std::vector<std::string> expected;
  };
  // In the last case the root holds doomed, b, c. Both handlers of doomed run, then kid destroys
  // it; b moves to index 0 and the walk goes on at index 1 with c. Where doomed is the root, b and
  // c are its own children and are not reached at all.
  const Case cases[] = {
      {"the node it was called on", true, 1, false, {"doomed"}},
      {"the node it was called on, of two handlers", true, 2, false, {"doomed"}},
      {"a child: b takes its index and is passed over", false, 1, false, {"doomed", "c"}},
      {"a child of two handlers", false, 2, false, {"doomed", "c"}},
      {"the node it was called on, from below", true, 1, true, {"doomed", "kid"}},
      {"a child, from below", false, 2, true, {"doomed", "second", "kid", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    EventHierarchy root, kid, b, cNode;
    auto doomed = std::make_unique<EventHierarchy>();
    doomed->AddChild(&kid);
    // Must not be used after the dispatch: where the doomed node is the root, this reference then
    // names a destroyed object.
    EventHierarchy& start = c.doomedIsRoot ? *doomed : root;
    if (!c.doomedIsRoot) root.AddChild(doomed.get());
    start.AddChild(&b);
    start.AddChild(&cNode);
    std::vector<ConnectionRecord> records;
    records.push_back(doomed->Connect(id, Fn([&](Event&) {
                                        log.push_back("doomed");
                                        if (!c.byKid) doomed.reset();
                                      })));
    // Counts from 1 because the destroying handler above is the first. In the cases where that
    // handler destroys the node, a "second" in the log would mean a handler of a dead node was
    // called.
    for (int i = 1; i < c.handlers; ++i) records.push_back(doomed->Connect(id, Record(log, "second")));
    ConnectionRecord atKid = kid.Connect(id, Fn([&](Event&) {
                                           log.push_back("kid");
                                           if (c.byKid) doomed.reset();
                                         }));
    ConnectionRecord atB = b.Connect(id, Record(log, "b"));
    ConnectionRecord atC = cNode.Connect(id, Record(log, "c"));
    Event e(id);
    start.DispatchDown(e);
    EXPECT_EQ(log, c.expected);
    // Holds in every case, since one handler or the other always destroys the doomed node; kid
    // itself lives on the stack and survives its parent.
    EXPECT_EQ(kid.Parent(), nullptr);
    for (EventHierarchy* n : {&b, &cNode}) {
      if (n->Parent()) n->Parent()->RemoveChild(n);
    }
  }
}

// root -> left -> mid -> leaf, and root -> right -> rightChild.
struct Tree {
  // The nodes link to each other by address, so a Tree has to stay where it was built. Members are
  // destroyed in reverse order, rightChild first and root last, so each node goes before its
  // parent.
  Tree() {
    root.AddChild(&left);
    left.AddChild(&mid);
    mid.AddChild(&leaf);
    root.AddChild(&right);
    right.AddChild(&rightChild);
  }
  EventHierarchy root, left, mid, leaf, right, rightChild;
};

TEST(EventHierarchy, DispatchDownReachesOnlyListeningBranchesParentsFirst) {
  Tree t;
  std::vector<std::string> log;
  const EventId id = EventId::FromName("down");
  const EventId other = EventId::FromName("other");
  ConnectionRecord atLeaf = t.leaf.Connect(id, Record(log, "leaf"));
  ConnectionRecord atLeft = t.left.Connect(id, Record(log, "left"));
  ConnectionRecord elsewhere = t.rightChild.Connect(other, Record(log, "rightChild"));
  // ListenerCount takes in the node and everything below it, unlike HandlerCount: the root has no
  // handler of its own and still counts leaf and left.
  EXPECT_EQ(t.root.ListenerCount(id), 2u);
  EXPECT_EQ(t.right.ListenerCount(id), 0u) << "the right branch is pruned";
  EXPECT_EQ(t.root.ListenerCount(other), 1u);
  // mid has no handler but lies on the way to leaf, so the walk must pass through it without
  // logging anything.
  Event e(id);
  t.root.DispatchDown(e);
  EXPECT_EQ(log, (std::vector<std::string>{"left", "leaf"}));

  log.clear();
  // Takes the count of mid from 1 to 0 and that of left and root from 2 to 1, so the next walk has
  // no reason to go below left.
  atLeaf.Disconnect();
  EXPECT_EQ(t.mid.ListenerCount(id), 0u);
  EXPECT_EQ(t.left.ListenerCount(id), 1u);
  EXPECT_EQ(t.root.ListenerCount(id), 1u) << "the ancestors' counts drop with the last handler";
  t.root.DispatchDown(e);
  EXPECT_EQ(log, (std::vector<std::string>{"left"}));
}

// A node whose listeners are all its own still has its children looked at:
// after its handlers have made one of them listen or given it a listening
// child, and when its own count of handlers has grown past what it had when
// a child of it began to listen.
TEST(EventHierarchy, DispatchDownLooksBelowNodesWhoseOwnHandlersChangedThings) {
  const EventId id = EventId::FromName("below");
  {
    std::vector<std::string> log;
    EventHierarchy root, leaf, adopted;
    root.AddChild(&leaf);
    // Connected while adopted has no parent; the listener comes into the counts of leaf and root
    // together with the node, in the middle of the dispatch.
    ConnectionRecord atAdopted = adopted.Connect(id, Record(log, "adopted"));
    ConnectionRecord atLeaf = leaf.Connect(id, Fn([&](Event&) {
                                             log.push_back("leaf");
                                             if (!adopted.Parent()) leaf.AddChild(&adopted);
                                           }));
    Event e(id);
    root.DispatchDown(e);
    EXPECT_EQ(log, (std::vector<std::string>{"leaf", "adopted"})) << "a child given to a leaf is reached at once";
    leaf.RemoveChild(&adopted);
  }
  {
    std::vector<std::string> log;
    EventHierarchy root, node, kid;
    root.AddChild(&node);
    node.AddChild(&kid);
    ConnectionRecord atKid;
    ConnectionRecord atNode = node.Connect(id, Fn([&](Event&) {
                                             log.push_back("node");
                                             // An unconnected record has no node, so the child is
                                             // connected on the first call alone; otherwise each
                                             // dispatch would add one more "kid" to the log.
                                             if (!atKid.Node()) atKid = kid.Connect(id, Record(log, "kid"));
                                           }));
    Event e(id);
    root.DispatchDown(e);
    EXPECT_EQ(log, (std::vector<std::string>{"node", "kid"})) << "the child made to listen is reached at once";
    log.clear();
    root.DispatchDown(e);
    EXPECT_EQ(log, (std::vector<std::string>{"node", "kid"}));
  }
  {
    std::vector<std::string> log;
    EventHierarchy root, node, kid, later;
    root.AddChild(&node);
    node.AddChild(&kid);
    ConnectionRecord first = node.Connect(id, Record(log, "first"));
    ConnectionRecord atKid = kid.Connect(id, Record(log, "kid"));
    // The order of these three connections is the point: node has one handler of its own when kid
    // starts to listen and two by the time of the dispatch, with a total of 1, 2, then 3.
    // Comparing the new own count with an old total of 2 would wrongly suggest that nothing
    // listens below.
    ConnectionRecord second = node.Connect(id, Record(log, "second"));
    root.AddChild(&later);  // the root's view of its children is built anew
    Event e(id);
    root.DispatchDown(e);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "kid"}));
    root.RemoveChild(&later);
  }
}

TEST(EventHierarchy, DispatchUpGoesFromTheNodeToTheRoot) {
  Tree t;
  std::vector<std::string> log;
  const EventId id = EventId::FromName("up");
  ConnectionRecord r = t.root.Connect(id, Record(log, "root"));
  ConnectionRecord m = t.mid.Connect(id, Record(log, "mid"));
  ConnectionRecord l = t.leaf.Connect(id, Record(log, "leaf"));
  // right is no ancestor of leaf, so its handler must stay silent although it listens to the same
  // id. left is an ancestor without a handler and is simply passed through.
  ConnectionRecord s = t.right.Connect(id, Record(log, "right"));
  Event e(id);
  t.leaf.DispatchUp(e);
  EXPECT_EQ(log, (std::vector<std::string>{"leaf", "mid", "root"}));
}

TEST(EventHierarchy, ADestroyedNodeLeavesItsParentDetachesItsChildrenAndItsRecords) {
  EventHierarchy root, child;
  const EventId id = EventId::FromName("destroyed");
  // Lives outside the inner block so that it can be examined after the node it was made on is
  // gone.
  ConnectionRecord record;
  {
    EventHierarchy middle;
    root.AddChild(&middle);
    middle.AddChild(&child);
    record = middle.Connect(id, Fn([](Event&) {}));
    ConnectionRecord fromChild = child.Connect(id, Fn([](Event&) {}));
    EXPECT_EQ(root.ListenerCount(id), 2u);
    // Leaves the handler of middle as the last listener, so the root's count of 0 after the block
    // comes from the destruction of middle.
    fromChild.Disconnect();
  }
  EXPECT_TRUE(root.Children().empty());
  EXPECT_EQ(root.ListenerCount(id), 0u);
  EXPECT_EQ(child.Parent(), nullptr) << "the child no longer points at freed memory";
  EXPECT_EQ(record.Node(), nullptr);
  record.Disconnect();  // touches nothing of the destroyed node
  root.AddChild(&child);
  EXPECT_EQ(child.Parent(), &root);
}

TEST(EventHierarchy, TreeChangesAreChecked) {
  EventHierarchy a, b, c;
  a.AddChild(&b);
  try {
    // The parent of b is a, so the call is refused, and b must keep its place for the checks that
    // follow.
    c.RemoveChild(&b);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Tried to remove a child when they weren't really a child");
  }
  // b is already below a, so this would close a loop in which walks up or down have no end.
  EXPECT_THROW(b.AddChild(&a), Exception) << "a node cannot go below itself";
  c.AddChild(&b);
  EXPECT_EQ(b.Parent(), &c);
  EXPECT_TRUE(a.Children().empty()) << "adding moves a child from its former parent";
}

// A tree made from a seed, whose handlers change it once armed: each may
// disconnect a handler (its own, the next one, any), connect one, destroy,
// detach or move a node, dispatch again from a node, or throw.
class ChangingTree {
 public:
  explicit ChangingTree(unsigned seed) : random_(seed) {
    const std::size_t n = 24 + random_() % 24;
    for (std::size_t i = 0; i < n; ++i) {
      nodes_.push_back(std::make_unique<EventHierarchy>());
      // Each node goes below one with a smaller index, which gives a single tree of 24 to 47 nodes
      // with nodes_[0] as its root.
      if (i > 0) nodes_[random_() % i]->AddChild(nodes_[i].get());
    }
    for (std::size_t i = 0; i < n; ++i) {
      // The first eight nodes get one or two handlers, the others none to two, so the root always
      // listens and some branches can be silent.
      const std::size_t handlers = i < 8 ? 1 + random_() % 2 : random_() % 3;
      for (std::size_t k = 0; k < handlers; ++k) {
        // About one handler in three gets an action, drawn from 1 to 9; the others get None.
        // Braces evaluate their items from left to right, which keeps the draws in the same order
        // for the same seed. The last item is the index that the record about to be added will
        // have.
        const Action action{static_cast<Act>(random_() % 3 == 0 ? 1 + random_() % kActs : 0), random_() % n,
                            random_() % n, records_.size()};
        const std::string label = std::to_string(i) + "." + std::to_string(k);
        // Kept in step with records_: whoever adds a record adds its node's index here too.
        owners_.push_back(i);
        records_.push_back(nodes_[i]->Connect(id_, Fn([this, label, action](Event& e) {
                                                log.push_back(label);
                                                // Each action runs once per tree. It is marked
                                                // before it runs, so a nested dispatch that comes
                                                // back to this handler does not start it again, and
                                                // armed is tested first so that quiet dispatches use
                                                // nothing up.
                                                if (armed && fired_.insert(action.self).second) {
                                                  Do(action, e);
                                                  // Reads the captured label after the action may have
                                                  // disconnected this handler or destroyed its node,
                                                  // so the callable has to stay alive until its call
                                                  // returns.
                                                  log.push_back(label + " done");  // the handler is still there
                                                }
                                              })));
      }
    }
  }

  // DispatchDown from the root, and a mark after it.
  void Dispatch() {
    // An earlier dispatch may have destroyed the root; nothing is logged then, not even the mark.
    if (!nodes_[0]) return;
    // A handler that throws inside a nested dispatch skips the decrement in Do, so the count is
    // started afresh here.
    depth_ = 0;
    Event e(id_);
    try {
      nodes_[0]->DispatchDown(e);
    } catch (const std::runtime_error&) {
      // Keeps the exception in the log, so two trees agree only if both were cut short at the same
      // point.
      log.push_back("threw");
    }
    log.push_back("|");
  }

  // Twice from every node, so that a dispatch from any of them may be flat.
  void DispatchFromAll() {
    // Has to be called before the tree is armed, since it expects every node to exist. The calls
    // are logged like any others.
    for (auto& node : nodes_) {
      Event e(id_);
      node->DispatchDown(e);
      node->DispatchDown(e);
    }
  }

  std::vector<std::string> log;
  bool armed = false;

 private:
  // None must stay first and kActs must equal the number of the other entries, because the
  // constructor turns a drawn number straight into an Act.
  enum class Act { None, DisconnectSelf, DisconnectNext, DisconnectAny, Connect, Destroy, Detach, Move, Nest, Throw };
  static constexpr unsigned kActs = 9;
  // a and b are indices into nodes_; DisconnectAny uses a, reduced to the number of records, as an
  // index into records_ instead.
  struct Action {
    Act act;
    std::size_t a, b;
    std::size_t self;  // the handler's own record
  };

  void Do(const Action& action, Event& e) {
    // Either pointer may be null, as an earlier action can have destroyed the node; the cases that
    // use them test for that.
    EventHierarchy* a = nodes_[action.a].get();
    EventHierarchy* b = nodes_[action.b].get();
    switch (action.act) {
      case Act::None:
        break;
      case Act::DisconnectSelf:
        records_[action.self].Disconnect();
        break;
      case Act::DisconnectNext:
        // The remainder makes the last record's neighbour the first one. Records added by Connect
        // count as well, so the neighbour depends on what has run so far.
        records_[(action.self + 1) % records_.size()].Disconnect();
        break;
      case Act::DisconnectAny:
        records_[action.a % records_.size()].Disconnect();
        break;
      case Act::Connect:
        if (a) {
          owners_.push_back(action.a);
          // The new handler only logs and has no action of its own, so the number of changes a
          // tree can go through stays fixed.
          records_.push_back(a->Connect(id_, Record(log, "new" + std::to_string(action.a))));
        }
        break;
      case Act::Destroy:
        // Its records go with it, as a component's go with its entity.
        nodes_[action.a].reset();
        for (std::size_t r = 0; r < records_.size(); ++r) {
          if (owners_[r] == action.a) records_[r] = ConnectionRecord();
        }
        break;
      case Act::Detach:
        // Does nothing for a root or for a node that was already detached.
        if (a && a->Parent()) a->Parent()->RemoveChild(a);
        break;
      case Act::Move:
        if (a && b) {
          try {
            // Refused when b is a itself or lies below it. The exception is swallowed so that an
            // impossible move leaves the tree alone and does not end the dispatch.
            b->AddChild(a);
          } catch (const Exception&) {  // below itself
          }
        }
        break;
      case Act::Nest:
        // At most two nested dispatches can be open at once, each started by a handler that has
        // not acted before.
        if (a && depth_ < 2) {
          ++depth_;
          a->DispatchDown(e);
          --depth_;
        }
        break;
      case Act::Throw:
        // Passes through every dispatch that is open, nested ones included, up to the catch in
        // Dispatch; the handler's "done" entry is then missing from the log.
        throw std::runtime_error("thrown");
    }
  }

  std::mt19937 random_;
  const EventId id_ = EventId::FromName("changing tree");
  std::vector<std::unique_ptr<EventHierarchy>> nodes_;
  std::vector<ConnectionRecord> records_;
  std::vector<std::size_t> owners_;  // each record's node
  // Holds indices into records_, one for each handler whose action has been started.
  std::set<std::size_t> fired_;
  int depth_ = 0;
};

// A tree that held still between dispatches is dispatched to from a flat
// list of its calls; whatever its handlers change, the dispatch goes on
// exactly as the first dispatch of the same tree does, node by node.
TEST(EventHierarchy, DispatchDownOverAStillTreeGoesOnAsNodeByNodeWhateverHandlersChange) {
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ChangingTree byNode(seed);
    // Armed before its first dispatch, so the changes meet a tree that has never been walked.
    byNode.armed = true;
    byNode.Dispatch();
    byNode.Dispatch();

    ChangingTree flat(seed);
    flat.Dispatch();
    flat.Dispatch();
    flat.Dispatch();
    const std::vector<std::string> quiet = flat.log;
    ASSERT_EQ(std::count(quiet.begin(), quiet.end(), "|"), 3);
    // One past the first mark, so the first dispatch is everything before it. If that is "0.0",
    // "1.0", "|", first is at offset 3 and entries 0 to 2 are compared with 3 to 5. The count of
    // marks above makes sure that the search finds one.
    const auto first = std::find(quiet.begin(), quiet.end(), "|") + 1;
    ASSERT_EQ(std::vector<std::string>(quiet.begin(), first),
              std::vector<std::string>(first, first + (first - quiet.begin())))
        << "quiet dispatches reach the same handlers";
    flat.DispatchFromAll();  // handlers dispatching from a node dispatch flat too
    // Drops the quiet entries, so both logs start at the first armed dispatch.
    flat.log.clear();
    flat.armed = true;
    flat.Dispatch();
    flat.Dispatch();
    ASSERT_EQ(flat.log, byNode.log);
  }
}

// Offers the two shapes of member handler: one that asks for a particular event type and one that
// takes no event at all.
struct Listener {
  void OnUpdate(UpdateEvent& e) { dts.push_back(e.dt); }
  void OnAny() { ++any; }
  std::vector<double> dts;
  int any = 0;
};

// Adds nothing but a distinct type, to show that a handler for UpdateEvent also accepts events
// derived from it.
struct LateUpdate : UpdateEvent {
  using UpdateEvent::UpdateEvent;
};

TEST(EventConnections, ACastConnectionChecksTheEventType) {
  // A node calls the only handler of an id through the call it keeps from
  // it, and several handlers through their connections: both ways check,
  // also once a disconnect leaves one handler.
  enum Way { Only, Several, LeftAlone };
  for (const Way way : {Only, Several, LeftAlone}) {
    SCOPED_TRACE(way);
    EventHierarchy node;
    Listener listener;
    ConnectionRecord any;
    // Connected before the typed handler, so removing it leaves a single handler that has shared
    // the id with another one.
    if (way == LeftAlone) any = node.Connect("logic_update", &listener, &Listener::OnAny);
    ConnectionRecord typed = node.Connect("logic_update", &listener, &Listener::OnUpdate);
    // Connected after the typed handler, so when that one refuses an event the exception keeps
    // OnAny from being called.
    if (way == Several) any = node.Connect("logic_update", &listener, &Listener::OnAny);
    if (way == LeftAlone) any.Disconnect();
    // The exact type, a derived one, then the exact one again.
    UpdateEvent update("logic_update", 0.25);
    LateUpdate late("logic_update", 0.5);
    node.Dispatch(update);
    node.Dispatch(late);
    node.Dispatch(update);
    EXPECT_EQ(listener.dts, (std::vector<double>{0.25, 0.5, 0.25}));
    EXPECT_EQ(listener.any, way == Several ? 3 : 0);

    // Has the same id as the accepted events, so it reaches the handler, and only its type can be
    // the reason for the refusal.
    Event plain("logic_update");
    try {
      node.Dispatch(plain);
      FAIL() << "a plain event is no UpdateEvent";
    } catch (const Exception& e) {
      const std::string text = e.what();
      // rfind with position 0 can match at the start alone, so this asks whether the text begins
      // with the phrase.
      EXPECT_EQ(text.rfind("Invalid event parameter type\n", 0), 0u) << text;
      EXPECT_NE(text.find("\n  event:    logic_update\n"), std::string::npos) << text;
      EXPECT_NE(text.find("\n  expected: UpdateEvent\n"), std::string::npos) << text;
      EXPECT_NE(text.find("\n  actual:   Event\n"), std::string::npos) << text;
      EXPECT_NE(text.find("\n  handler:  "), std::string::npos) << text;
      EXPECT_NE(text.find("Listener"), std::string::npos) << text;
    }
    // Still three, so the type was checked before OnUpdate was entered.
    EXPECT_EQ(listener.dts.size(), 3u);
    node.Dispatch(update);
    EXPECT_EQ(listener.dts.size(), 4u) << "a refused event leaves the handler as it was";

    // A handler without an event parameter, alone on its id.
    ConnectionRecord other = node.Connect("other", &listener, &Listener::OnAny);
    Event otherEvent("other");
    node.Dispatch(otherEvent);
    // With Several, OnAny has run for three updates, not for the refused event, then for the
    // update above and for this event: 3 + 1 + 1 = 5. Otherwise this is its first call on the
    // listener.
    EXPECT_EQ(listener.any, way == Several ? 5 : 1);
  }
}

TEST(EventConnections, AScriptDispatchCannotPassForANativeEvent) {
  testsupport::EngineLua lua;
  // Run gives back the error text, so an empty string means that the script succeeded.
  ASSERT_EQ(lua.Run("node = GameImpl()"), "");
  // The object belongs to Lua; the global keeps it alive for as long as this pointer is used.
  Game* node = luabind::object_cast<Game*>(luabind::globals(lua.L)["node"]);
  Listener listener;
  ConnectionRecord typed = node->Connect("logic_update", &listener, &Listener::OnUpdate);
  // The exception from the native handler has to come back through the script call as an ordinary
  // error text. The number 0.5 could pass for a dt, but the script's event is of another type.
  const std::string error = lua.Run("node:dispatch('logic_update', 0.5)");
  EXPECT_NE(error.find("Invalid event parameter type"), std::string::npos) << error;
  EXPECT_NE(error.find("actual:   LuaEvent"), std::string::npos) << error;
  EXPECT_TRUE(listener.dts.empty());
}

TEST(EventConnections, LuaSeesTheScriptsPayloadAndNativeEventsAsTheirClass) {
  testsupport::EngineLua lua;
  ASSERT_EQ(lua.Run("node = GameImpl()"), "");
  Game* node = luabind::object_cast<Game*>(luabind::globals(lua.L)["node"]);
  lua_State* L = lua.L;
  int seen = 0;
  ConnectionRecord r = node->Connect(EventId::FromName("scripted"), Fn([&](Event& e) {
                                       // Leaves the converted event in a global, where the script
                                       // that dispatched it can check it as soon as the dispatch
                                       // returns.
                                       luabind::globals(L)["received"] = e.ToLua(L);
                                       ++seen;
                                     }));
  ConnectionRecord u = node->Connect(EventId::FromName("native"), Fn([&](Event& e) {
                                       luabind::globals(L)["received"] = e.ToLua(L);
                                       // A failed assertion here returns from the lambda alone,
                                       // before seen is raised, so the final count would fail too.
                                       // 0.125 has an exact binary form, which makes the
                                       // comparison with == sound.
                                       ASSERT_EQ(lua.Run("assert(received.dt == 0.125, tostring(received.dt))"), "");
                                       ++seen;
                                     }));
  // Sends a table, a string and a number through the three directions of dispatch, the last one
  // with the numeric id in place of the name. Each assert depends on the handler having run before
  // the call returns.
  ASSERT_EQ(lua.Run("node:dispatch('scripted', {answer = 42})\n"
                    "assert(received.answer == 42)\n"
                    "node:dispatch_down('scripted', 'text')\n"
                    "assert(received == 'text')\n"
                    "node:dispatch_up(" +
                    std::to_string(EventId::FromName("scripted").Value()) +
                    ", 7)\n"
                    "assert(received == 7)"),
            "");
  UpdateEvent update("native", 0.125);
  node->Dispatch(update);
  // Three dispatches from the script and one native one.
  EXPECT_EQ(seen, 4);
  EXPECT_NE(lua.Run("node:dispatch({}, 1)"), "") << "an event is a name or an id";
  EXPECT_NE(lua.Run("node:dispatch(-3, 1)"), "");
}

}  // namespace
