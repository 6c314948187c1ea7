/*
 * Builds a game out of systems exported by libraries, drives them frame by frame and takes them
 * down again. LoadConfig feeds AddSystem, which records each system in systems_ as its owner, in
 * ordered_ for the running order and in the event tree as a child. Run sorts and initialises them,
 * loops until running_ turns false, then goes through Shutdown. Shutdown and the destructor share
 * DestroySystems and End, and both of these can be called twice. A process-wide list with its own
 * lock lets Current find live games by thread.
 */
#include "runtime/Game.h"
#include <algorithm>
#include <exception>
#include <iostream>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <luabind/get_main_thread.hpp>
#include "foundation/Exception.h"
#include "foundation/StructureState.h"
#include "foundation/Value.h"
#include "foundation/resources/ValueResource.h"
#include "runtime/ComponentFactory.h"
#include "runtime/EngineContext.h"
#include "win32/Loader.h"

namespace {
struct LiveGame {
  Game* game;
  std::thread::id thread;
};

struct CurrentGames {
  std::shared_mutex lock;
  std::vector<LiveGame> games;  // in construction order
};

CurrentGames& TheCurrentGames() {
  static CurrentGames current;
  return current;
}

// An address inside the engine library, to find the engine's own module.
void EngineAnchor() {}

const char kEngineLibrary[] = "QuorvelEngine.dll";

// A library named by the configuration loads only by its bare file name,
// from the program's directory as the loader searches it; data never
// chooses a path.
bool IsBareLibraryName(const std::string& lib) {
  if (lib.empty() || lib == "." || lib == "..") return false;
  // The slashes rule out paths such as "sub/a.dll", and the colon rules out drive forms such as
  // "C:a.dll", which contain no slash.
  return lib.find_first_of("/\\:") == std::string::npos;
}

// Resolves a coroutine's state to its main state, which outlives it: Lua may collect a coroutine
// while the game still holds L_.
lua_State* MainThreadOf(lua_State* L) {
  if (!L) return nullptr;
  try {
    return luabind::get_main_thread(L);
  } catch (...) {
    return L;  // a state that luabind has not opened
  }
}

using State = Serialization::ParserState;
using Child = std::unique_ptr<Serialization::ParserState>;
}  // namespace

System::~System() = default;
void System::Shutdown() {}

Game::Game(lua_State* L) : L_(MainThreadOf(L)) {
  ComponentFactoryManager::Retain();
  {
    CurrentGames& current = TheCurrentGames();
    std::unique_lock lock(current.lock);
    current.games.push_back({this, std::this_thread::get_id()});
  }
  context_ = EngineContextControl::OfThisThread();
  if (context_) context_->Attach(this);
}

Game::~Game() {
  DestroySystems();
  End();
}

void Game::End() {
  // Shutdown calls this before the destructor does; the flag keeps the second call from releasing
  // the component factories again.
  if (ended_) return;
  ended_ = true;
  if (context_) context_->Detach(this);
  {
    CurrentGames& current = TheCurrentGames();
    std::unique_lock lock(current.lock);
    auto& games = current.games;
    games.erase(std::remove_if(games.begin(), games.end(), [this](const LiveGame& g) { return g.game == this; }),
                games.end());
  }
  ComponentFactoryManager::Release();
}

Game* Game::Current() {
  CurrentGames& current = TheCurrentGames();
  std::shared_lock lock(current.lock);
  const auto self = std::this_thread::get_id();
  // Newest first. With games A and B made on thread 1, then C on thread 2, thread 1 gets B, while
  // a thread with no game gets C.
  for (auto it = current.games.rbegin(); it != current.games.rend(); ++it) {
    if (it->thread == self) return it->game;
  }
  return current.games.empty() ? nullptr : current.games.back().game;
}

void Game::LoadConfig(const std::string& uri) {
  const ResourceHandle<Serialization::Value> config = ValueCache().Get(uri);
  auto root = Serialization::StructureState::Create(*config);
  std::string key;
  Child child;
  bool wrongKind = false;
  while (root->NextMember(&key, &child, &wrongKind)) {
    if (key == "Game") {
      std::string member;
      Child value;
      bool notObject = false;
      while (child->NextMember(&member, &value, &notObject)) {
        if (member == "Name") {
          value->ReadString(&name_, true);
        } else if (member == "StartLevel") {
          value->ReadString(&startLevel_, true);
        } else if (member == "DebugFeatures") {
          value->ReadBool(&debugFeatures_, true);
        } else {
          child->UnknownKey(member);
        }
      }
      if (notObject) child->Error("\"Game\" must be a table");
    } else if (key == "Systems") {
      std::string systemName;
      Child system;
      bool notObject = false;
      while (child->NextMember(&systemName, &system, &notObject)) {
        std::string lib, entry, member;
        Child value;
        bool systemNotObject = false;
        while (system->NextMember(&member, &value, &systemNotObject)) {
          if (member == "Lib") {
            value->ReadString(&lib, true);
          } else if (member == "Entry") {
            value->ReadString(&entry, true);
          } else {
            system->UnknownKey(member);
          }
        }
        if (systemNotObject) system->Error("system \"" + systemName + "\" must be a table");
        // Added while reading, so ordered_ starts in the order the members arrive; Run's stable
        // sort keeps that order among equal priorities.
        AddSystem(systemName, lib, entry);
      }
      if (notObject) child->Error("\"Systems\" must be a table");
    } else {
      root->UnknownKey(key);
    }
  }
  if (wrongKind) root->Error("the configuration must be a table");
}

void Game::AddSystem(const std::string& name, const std::string& lib, const std::string& entry) {
  if (inRun_) throw Exception("Cannot add the " + name + " system while the game runs");
  std::cout << "Creating " << name << " system (" << lib << "!" << entry << ")" << std::endl;

  // Does not return: it drops the systems added so far as well and throws, so the code after each
  // check can rely on what was checked.
  auto fail = [&](const std::string& reason) {
    std::cerr << "Error initializing " << name << " system" << std::endl << reason << std::endl;
    DestroySystems();
    throw Exception("Game initialization failed");
  };

  // Checked before anything is loaded: emplace would refuse a duplicate name and delete the new
  // system while ordered_ kept its pointer.
  if (systems_.count(name)) fail("A system named " + name + " already exists");

  HMODULE module = nullptr;
  if (lib == kEngineLibrary) {
    module = ModuleFromAddress(reinterpret_cast<const void*>(&EngineAnchor));
  } else if (IsBareLibraryName(lib)) {
    module = LoadLibraryA(lib.c_str());
  }
  if (!module) fail("Failed to load library " + lib);

  const auto init = GetProcAddressAs<SystemEntry>(module, entry.c_str());
  if (!init) fail("Failed to locate init function " + entry + " in " + lib);

  // Entry exports throw nothing by contract; one that does has failed.
  System* created = nullptr;
  try {
    created = init(L_);
  } catch (...) {
    created = nullptr;
  }
  if (!created) fail("Initialize function returned null");

  ordered_.push_back(created);
  systems_.emplace(name, std::unique_ptr<System>(created));
  AddChild(created);
}

System* Game::GetSystem(const std::string& name) const {
  auto it = systems_.find(name);
  return it == systems_.end() ? nullptr : it->second.get();
}

void Game::Run() {
  if (inRun_) throw Exception("The game is already running");
  inRun_ = true;
  try {
    Event newFrame("new_frame");
    // Priorities 20, 10, 20 run as 10, 20, 20, the two equal ones in the order they were added.
    std::stable_sort(ordered_.begin(), ordered_.end(),
                     [](const System* a, const System* b) { return a->Priority() < b->Priority(); });
    for (System* system : ordered_) system->Initialize(this);
    while (running_.load()) {
      Dispatch(newFrame);
      for (System* system : ordered_) {
        system->Update();
        // Tested after each update, so a stop takes effect before the next system instead of at
        // the end of the frame.
        if (!running_.load()) break;
      }
    }
  } catch (...) {
    // Tells Shutdown not to rethrow a system's failure, so the exception being handled is the one
    // that goes on.
    Shutdown(true);
    inRun_ = false;
    throw;
  }
  inRun_ = false;
  Shutdown(false);
}

void Game::Stop() { running_.exchange(false); }

void Game::Shutdown(bool unwinding) {
  // Every system shuts down even when one of them fails; the first failure
  // goes on afterwards unless another exception is already on its way.
  std::exception_ptr failure;
  for (auto& [name, system] : systems_) {
    try {
      system->Shutdown();
    } catch (const std::exception& e) {
      std::cerr << "[WARNING] The " << name << " system failed to shut down: " << e.what() << std::endl;
      if (!failure) failure = std::current_exception();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // End comes last, so Current can still return this game to code that runs while its systems and
  // the caches are torn down.
  DestroySystems();
  ResourceCacheCollect::CollectAll();
  End();
  if (failure && !unwinding) std::rethrow_exception(failure);
}

void Game::DestroySystems() {
  // Highest priority first: what later systems made with the objects of
  // earlier ones (the renderer's collision meshes, the physics system's
  // PhysX objects) goes before them.
  std::vector<std::unique_ptr<System>> doomed;
  doomed.reserve(systems_.size());
  for (auto& [name, system] : systems_) {
    // A system may have been moved under another node since AddSystem, in which case it is not
    // this game's child to remove.
    if (system->Parent() == this) RemoveChild(system.get());
    doomed.push_back(std::move(system));
  }
  // Emptied before the first destructor runs, so GetSystem returns null then rather than a system
  // that is half destroyed.
  systems_.clear();
  ordered_.clear();
  std::stable_sort(doomed.begin(), doomed.end(),
                   [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
  // Reset one by one because the standard leaves open in which order a vector destroys its
  // elements.
  for (auto& system : doomed) system.reset();
}
