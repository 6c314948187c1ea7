/*
 * Builds exceptions whose copies share cause and trace, and renders a chain of them as text, which
 * FormatChain hands to Lua. Derived kinds tell the base constructor to skip their own frame, so
 * that the trace starts where they were made, and override Share so that a copy keeps its type.
 * ExceptionFromLuaError works in the other direction, from a value on the Lua stack to an
 * exception.
 */
#include "foundation/Exception.h"
#include <cxxabi.h>
#include <cstdlib>
#include <sstream>
#include <typeinfo>
extern "C" {
#include <lua.h>
}
#include "win32/Errors.h"

namespace {
// Uses the dynamic type, so a derived exception seen through a base reference gives its own name.
// If demangling fails, the raw name is used, and freeing null is harmless.
std::string ClassName(const Exception& e) {
  const char* raw = typeid(e).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : raw;
  std::free(demangled);
  // 21 is the length of "(anonymous namespace)". The replacement doesn't contain the searched
  // text, so the loop ends.
  for (std::size_t at; (at = name.find("(anonymous namespace)")) != std::string::npos;) {
    name.replace(at, 21, "`anonymous namespace'");
  }
  return name;
}
}  // namespace

// Out of line and not inlined, so the frames to skip are known: Capture's
// own, this constructor's and those of derived constructors.
__attribute__((noinline)) Exception::Exception(std::string message, std::shared_ptr<Exception> inner)
    : message_(std::move(message)),
      inner_(std::move(inner)),
      trace_(std::make_shared<StackTrace>(StackTrace::Capture(1))) {}

// A derived constructor passing 1 makes this Capture(2): this constructor's frame and its own.
__attribute__((noinline)) Exception::Exception(std::string message, std::shared_ptr<Exception> inner, SkipFrames skip)
    : message_(std::move(message)),
      inner_(std::move(inner)),
      trace_(std::make_shared<StackTrace>(StackTrace::Capture(1 + skip.count))) {}

// Holds an empty trace rather than null, so Trace() still returns an object.
Exception::Exception(std::string message, std::shared_ptr<Exception> inner, NoTrace)
    : message_(std::move(message)), inner_(std::move(inner)), trace_(std::make_shared<StackTrace>()) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }
Exception* Exception::Inner() const noexcept { return inner_.get(); }
StackTrace* Exception::Trace() const noexcept { return trace_.get(); }
// Copies as a plain Exception; a derived class that doesn't override this would lose its type and
// extra fields.
std::shared_ptr<Exception> Exception::Share() const { return std::make_shared<Exception>(*this); }

std::string Exception::ChainText() const {
  std::ostringstream out;
  std::string levelIndent;
  std::string frameIndent = "  ";
  // Each level, the last included, prints "Inner Exception:", so a lone exception ends with that
  // line and an indented "nullptr".
  for (const Exception* e = this; e; e = e->Inner()) {
    out << levelIndent << "class " << ClassName(*e) << ": " << e->Message() << std::endl;
    if (const StackTrace* trace = e->Trace()) StackTrace::Print(*trace, out, frameIndent);
    out << levelIndent << "Inner Exception:" << std::endl;
    levelIndent += "  ";
    frameIndent += "  ";
  }
  out << levelIndent << "nullptr";
  return out.str();
}

void Exception::FormatChain(lua_State* L, const Exception& e) {
  const std::string text = e.ChainText();
  // The explicit length keeps any zero bytes in the text.
  lua_pushlstring(L, text.data(), text.size());
}

std::string ComError::ErrorMessage() const { return ErrorMessageText(hr_); }

// The base is constructed before error_ exists, so the message starts empty and is filled in by
// the body.
__attribute__((noinline)) HRESULTException::HRESULTException(HRESULT hr)
    : Exception(std::string(), nullptr, SkipFrames{1}), error_(hr) {
  SetMessage(error_.ErrorMessage());
}
HRESULTException::~HRESULTException() = default;
std::shared_ptr<Exception> HRESULTException::Share() const { return std::make_shared<HRESULTException>(*this); }

// Must stay out of line: SkipFrames{1} counts on this constructor having a frame of its own.
__attribute__((noinline))
DependencyException::DependencyException(std::string message, std::shared_ptr<Exception> inner)
    : Exception(std::move(message), std::move(inner), SkipFrames{1}) {}
DependencyException::~DependencyException() = default;
std::shared_ptr<Exception> DependencyException::Share() const { return std::make_shared<DependencyException>(*this); }

__attribute__((noinline))
FmodException::FmodException(std::uint32_t code, std::string message, std::shared_ptr<Exception> inner)
    : Exception(std::move(message), std::move(inner), SkipFrames{1}), code_(code) {}
FmodException::~FmodException() = default;
std::shared_ptr<Exception> FmodException::Share() const { return std::make_shared<FmodException>(*this); }

// Call it right after the failing call, before another one can replace the error. Code 5 gives
// 0x80070005.
HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

// Leaves the stack one value shorter, or unchanged if it was empty. Nil, tables and other non-text
// values give an empty message.
Exception ExceptionFromLuaError(lua_State* L) {
  std::string text;
  if (lua_gettop(L) > 0) {
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      // Converted on a copy: lua_tolstring turns a number into a string in place.
      lua_pushvalue(L, -1);
      std::size_t length = 0;
      const char* bytes = lua_tolstring(L, -1, &length);
      // Copied before the pop, because the pointer is only good while the string is on the stack.
      text.assign(bytes, length);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  return Exception(std::move(text), nullptr, Exception::noTrace);
}
