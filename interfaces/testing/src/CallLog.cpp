/*
 * Keeps an ordered record of calls and, per method name, a queue of results that a test has
 * scripted, and turns call arguments into text. One mutex guards both the record and the queues,
 * and the readers return copies, so later calls do not change what a test already holds.
 * ScriptResult fills a queue from the back and TakeScripted empties it from the front. The Text
 * functions share no state and run before Add takes the lock.
 */
#include "RenderingTest/CallLog.h"

#include <cstdio>
#include <sstream>
#include "win32/Text.h"

namespace RenderingTest {

// Target Scene#1, method SetHidden and the argument true give Scene#1.SetHidden(true); without
// arguments the brackets stay empty.
std::string Call::Text() const {
  std::string text = target + "." + method + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += args[i];
  }
  return text + ")";
}

void CallLog::Add(std::string target, std::string method, std::vector<std::string> args) {
  std::lock_guard lock(mutex_);
  calls_.push_back(Call{std::move(target), std::move(method), std::move(args)});
}

std::vector<Call> CallLog::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> CallLog::Texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  texts.reserve(calls_.size());
  for (const Call& call : calls_) texts.push_back(call.Text());
  return texts;
}

std::vector<std::string> CallLog::TextsOf(std::string_view target) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const Call& call : calls_)
    if (call.target == target) texts.push_back(call.Text());
  return texts;
}

// Matches the method name alone, so calls on different objects come back mixed, in the order they
// were logged.
std::vector<Call> CallLog::CallsTo(std::string_view method) const {
  std::lock_guard lock(mutex_);
  std::vector<Call> found;
  for (const Call& call : calls_)
    if (call.method == method) found.push_back(call);
  return found;
}

std::size_t CallLog::Count(std::string_view method) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const Call& call : calls_)
    if (call.method == method) ++count;
  return count;
}

// Forgets the calls only; results still queued by ScriptResult remain in force.
void CallLog::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// Appends to what is already queued: E_FAIL twice and then S_OK once are served in that order. A
// count of zero or less queues nothing.
void CallLog::ScriptResult(std::string method, HRESULT result, int times) {
  std::lock_guard lock(mutex_);
  auto& queue = scripted_[std::move(method)];
  for (int i = 0; i < times; ++i) queue.push_back(result);
}

// The first call of that name takes the result, whichever object it is made on. When this returns
// false, *result is untouched.
bool CallLog::TakeScripted(std::string_view method, HRESULT* result) {
  std::lock_guard lock(mutex_);
  auto it = scripted_.find(method);
  if (it == scripted_.end() || it->second.empty()) return false;
  *result = it->second.front();
  it->second.pop_front();
  return true;
}

namespace Text {

std::string Of(bool value) { return value ? "true" : "false"; }
std::string Of(UINT32 value) { return std::to_string(value); }
std::string Of(INT32 value) { return std::to_string(value); }
std::string Of(UINT64 value) { return std::to_string(value); }

// Default stream formatting keeps six significant digits, so 0.1234567 is logged as 0.123457 and
// 1.0 as 1.
std::string Of(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string Of(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }
std::string Of(const std::string& text) { return "\"" + text + "\""; }
std::string Of(const std::u16string& text) { return Of(Utf16ToUtf8(text)); }
std::string Of(LPCWSTR text) { return text ? Of(Utf16ToUtf8(text)) : "null"; }

std::string Of(const Rendering::Float2& value) { return "(" + Of(value.x) + ", " + Of(value.y) + ")"; }

std::string Of(const Rendering::Float3* value) {
  if (!value) return "null";
  return "(" + Of(value->x) + ", " + Of(value->y) + ", " + Of(value->z) + ")";
}

std::string Of(const Rendering::Float4* value) {
  if (!value) return "null";
  return "(" + Of(value->x) + ", " + Of(value->y) + ", " + Of(value->z) + ", " + Of(value->w) + ")";
}

std::string Of(const Rendering::Float4x3* value) {
  if (!value) return "null";
  std::string text = "[";
  for (int row = 0; row < 4; ++row) {
    if (row) text += ", ";
    const Rendering::Float3 r{value->m[row][0], value->m[row][1], value->m[row][2]};
    text += Of(&r);
  }
  return text + "]";
}

std::string Hex(UINT64 value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string Result(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "S_OK";
    case S_FALSE:
      return "S_FALSE";
    case E_POINTER:
      return "E_POINTER";
    case E_INVALIDARG:
      return "E_INVALIDARG";
    case E_NOTIMPL:
      return "E_NOTIMPL";
    case E_FAIL:
      return "E_FAIL";
    case E_ABORT:
      return "E_ABORT";
    default:
      // Failing codes are negative; the cast to 32 bits first stops sign extension, so
      // E_OUTOFMEMORY reads 0x8007000E.
      return Hex(static_cast<UINT32>(hr));
  }
}

// Logs whether a pointer was given, not its address, which keeps the texts equal from run to run.
std::string Out(const void* pointer) { return pointer ? "out" : "null"; }
std::string Pointer(const void* pointer) { return pointer ? "ptr" : "null"; }

}  // namespace Text

}  // namespace RenderingTest
