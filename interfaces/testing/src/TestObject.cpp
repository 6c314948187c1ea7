/*
 * Counts references and sends each logged call to the render system, whose log may hold a scripted
 * result for it.
 */
#include "RenderingTest/TestObject.h"

#include "RenderingTest/TestRenderSystem.h"

namespace RenderingTest {

ULONG TestObject::CountAddRef() {
  addRefs_.fetch_add(1);
  if (destroyed_.load()) misused_ = true;
  return refs_.fetch_add(1) + 1;
}

ULONG TestObject::CountRelease() {
  releases_.fetch_add(1);
  ULONG count = refs_.load();
  do {
    if (count == 0) {
      misused_ = true;
      return 0;
    }
  } while (!refs_.compare_exchange_weak(count, count - 1));
  // Only the step from 1 to 0 gets here, and the exchange keeps the hook from running again if the
  // count is raised and dropped once more.
  if (count == 1 && !destroyed_.exchange(true)) OnFinalRelease();
  return count - 1;
}

bool TestObject::Enter(const char* method, std::vector<std::string> args, HRESULT* result) {
  system_->Log().Add(label_, method, std::move(args));
  return system_->Log().TakeScripted(method, result);
}

void TestObject::Note(const char* method, std::vector<std::string> args) {
  system_->Log().Add(label_, method, std::move(args));
}

HRESULT TestObject::HandOutSystem(Rendering::IRenderSystem** out) {
  Note("GetRenderSystem", {Text::Out(out)});
  if (!out) return E_POINTER;
  *out = system_;
  system_->AddRef();
  return S_OK;
}

}  // namespace RenderingTest
