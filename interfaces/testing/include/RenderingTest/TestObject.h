#pragma once
// Bookkeeping shared by every test render object: a label, the reference
// count with counters of AddRef and Release, and the misuse it saw. Objects are
// owned by their TestRenderSystem and stay inspectable after their last
// Release, which only "destroys" them (they release what they hold).
#include <atomic>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include "RenderingTest/CallLog.h"

namespace RenderingTest {

class TestRenderSystem;

class TestObject {
 public:
  virtual ~TestObject() = default;
  TestObject(const TestObject&) = delete;
  TestObject& operator=(const TestObject&) = delete;

  const std::string& Label() const { return label_; }
  ULONG RefCount() const { return refs_.load(); }
  ULONG AddRefCalls() const { return addRefs_.load(); }
  ULONG ReleaseCalls() const { return releases_.load(); }
  // The last reference went: the object let go of what it held.
  bool Destroyed() const { return destroyed_.load(); }
  // Release at a count of 0, or AddRef after destruction.
  bool Misused() const { return misused_.load(); }

  TestRenderSystem& System() const { return *system_; }

 protected:
  TestObject(TestRenderSystem* system, std::string label) : system_(system), label_(std::move(label)) {}

  ULONG CountAddRef();
  ULONG CountRelease();
  // Runs once, when the count falls to 0.
  virtual void OnFinalRelease() {}

  // Records "<label>.<method>(args)"; returns true with *result set when the
  // test scripted a result for this call.
  bool Enter(const char* method, std::vector<std::string> args, HRESULT* result);
  void Note(const char* method, std::vector<std::string> args);
  // Records the call, then returns the scripted result or runs the work.
  template <typename Work>
  HRESULT Run(const char* method, std::vector<std::string> args, Work&& work) {
    HRESULT scripted;
    if (Enter(method, std::move(args), &scripted)) return scripted;
    return work();
  }
  // The work of IRenderObject::GetRenderSystem: the owner with a reference.
  HRESULT HandOutSystem(Rendering::IRenderSystem** out);

  TestRenderSystem* system_;

 private:
  std::string label_;
  std::atomic<ULONG> refs_{0};
  std::atomic<ULONG> addRefs_{0};
  std::atomic<ULONG> releases_{0};
  std::atomic<bool> destroyed_{false};
  std::atomic<bool> misused_{false};
};

// The log's name of an interface pointer: a test object's label, "null", or
// "foreign" for another implementation.
template <typename I>
std::string NameOf(I* object) {
  if (!object) return "null";
  if constexpr (std::is_polymorphic_v<I>) {
    if (auto* known = dynamic_cast<const TestObject*>(object)) return known->Label();
  }
  return "foreign";
}

// IUnknown over TestObject for an object whose primary interface is I. It
// answers IUnknown and each interface in Answers (all bases of I, or I).
template <typename I, typename... Answers>
class TestUnknown : public I, public TestObject {
  static_assert((std::is_base_of_v<Answers, I> && ...), "a test object answers only for its own interfaces");

 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == uuid_of<IUnknown>() || ((riid == uuid_of<Answers>()) || ...)) {
      *out = static_cast<I*>(this);
      CountAddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return CountAddRef(); }
  ULONG Release() override { return CountRelease(); }

 protected:
  using TestObject::TestObject;
};

}  // namespace RenderingTest
