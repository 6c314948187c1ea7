#pragma once
// The ordered record of every call that the test render objects receive, and
// results that tests script for coming calls.
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "Rendering.h"

namespace RenderingTest {

struct Call {
  std::string target;  // label of the called object, "Scene#1"
  std::string method;  // "AddCamera"
  std::vector<std::string> args;

  // "Scene#1.AddCamera(Camera#1, out)"
  std::string Text() const;
};

// Thread-safe: render objects may be released from worker threads.
class CallLog {
 public:
  void Add(std::string target, std::string method, std::vector<std::string> args);

  std::vector<Call> Calls() const;
  // Call texts in order; of one target only; of one method only (any target).
  std::vector<std::string> Texts() const;
  std::vector<std::string> TextsOf(std::string_view target) const;
  std::vector<Call> CallsTo(std::string_view method) const;
  std::size_t Count(std::string_view method) const;
  void Clear();

  // The next `times` calls of `method`, on any object, are recorded and then
  // return `result` without any effect.
  void ScriptResult(std::string method, HRESULT result, int times);
  // The scripted result for this call, or nothing.
  bool TakeScripted(std::string_view method, HRESULT* result);

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<std::string, std::deque<HRESULT>, std::less<>> scripted_;
};

// Argument texts for the log.
namespace Text {
std::string Of(bool value);
std::string Of(UINT32 value);
std::string Of(INT32 value);
std::string Of(UINT64 value);
std::string Of(float value);
std::string Of(const char* text);
std::string Of(const std::string& text);
std::string Of(const std::u16string& text);
std::string Of(LPCWSTR text);
std::string Of(const Rendering::Float2& value);
std::string Of(const Rendering::Float3* value);
std::string Of(const Rendering::Float4* value);
std::string Of(const Rendering::Float4x3* value);
std::string Hex(UINT64 value);   // "0x100000001"
std::string Result(HRESULT hr);  // "S_OK", "E_INVALIDARG", "0x80070490"
// Out pointers and platform objects: "out"/"null", "ptr"/"null".
std::string Out(const void* pointer);
std::string Pointer(const void* pointer);
}  // namespace Text

}  // namespace RenderingTest
