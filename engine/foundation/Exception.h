#pragma once
// The engine's exceptions: a message, an optional inner cause and the stack
// trace captured where the exception was made.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include "foundation/Export.h"
#include "foundation/StackTrace.h"
#include "win32/Types.h"

struct lua_State;

class QUORVEL_EXPORT Exception : public std::exception, public std::enable_shared_from_this<Exception> {
 public:
  struct NoTrace {};
  static constexpr NoTrace noTrace{};

  explicit Exception(std::string message, std::shared_ptr<Exception> inner = nullptr);
  // For text produced elsewhere (a Lua error, a foreign exception's what()):
  // the trace stays empty.
  Exception(std::string message, std::shared_ptr<Exception> inner, NoTrace);
  // Copies share the inner exception and the trace.
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;

  const char* what() const noexcept override;
  virtual Exception* Inner() const noexcept;
  virtual StackTrace* Trace() const noexcept;
  // A shared copy of the same dynamic type, to hang under another exception
  // as its cause.
  virtual std::shared_ptr<Exception> Share() const;

  const std::string& Message() const noexcept { return message_; }

  // "class Name: message", the frames at "  at", "Inner Exception:" and the
  // next level two blanks further in, ending with "nullptr".
  std::string ChainText() const;
  // Pushes ChainText of e on L's stack: what a Lua error raised from e says.
  static void FormatChain(lua_State* L, const Exception& e);

 protected:
  struct SkipFrames {
    std::uint32_t count;
  };
  // For derived kinds: also leaves `skip.count` constructor frames out of the trace.
  Exception(std::string message, std::shared_ptr<Exception> inner, SkipFrames skip);
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
  std::shared_ptr<Exception> inner_;
  std::shared_ptr<StackTrace> trace_;
};

// The COM error object of an HRESULT: the code and its system text.
class QUORVEL_EXPORT ComError {
 public:
  explicit ComError(HRESULT hr) noexcept : hr_(hr) {}
  HRESULT Error() const noexcept { return hr_; }
  // The system's message for the code, without its line end; else
  // "IDispatch error #n" or "Unknown error 0xHEX".
  std::string ErrorMessage() const;

 private:
  HRESULT hr_;
};

class QUORVEL_EXPORT HRESULTException : public Exception {
 public:
  explicit HRESULTException(HRESULT hr);
  ~HRESULTException() override;
  std::shared_ptr<Exception> Share() const override;

  HRESULT Result() const noexcept { return error_.Error(); }
  const ComError& Error() const noexcept { return error_; }

 private:
  ComError error_;
};

// Unresolved component dependencies.
class QUORVEL_EXPORT DependencyException : public Exception {
 public:
  explicit DependencyException(std::string message, std::shared_ptr<Exception> inner = nullptr);
  ~DependencyException() override;
  std::shared_ptr<Exception> Share() const override;
};

// Failed sound-library calls, with the library's result code.
class QUORVEL_EXPORT FmodException : public Exception {
 public:
  FmodException(std::uint32_t code, std::string message, std::shared_ptr<Exception> inner = nullptr);
  ~FmodException() override;
  std::shared_ptr<Exception> Share() const override;

  std::uint32_t Code() const noexcept { return code_; }

 private:
  std::uint32_t code_;
};

// The HRESULT of the calling thread's last Windows error: a positive code
// becomes 0x8007xxxx, zero and negative codes stay as they are.
HRESULT LastErrorResult();

// A failure HRESULT becomes HRESULTException; success codes pass. Inlined so
// that the trace starts at the caller.
__attribute__((always_inline)) inline void ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw HRESULTException(hr);
}

// The error value on top of L's stack (as lua_tolstring gives it; other
// values give empty text) as an Exception without trace; the value is popped.
Exception ExceptionFromLuaError(lua_State* L);
