#pragma once
// The renderer's report of a failed HRESULT, written to the debugger output
// and then to the error stream:
//   "HRESULT Failure at <source>:<line> [ <system message> ]"
// where the source is the name of the file that holds the check, without
// folder or extension. The HRESULT comes back unchanged.
#include <new>
#include <string>
#include <string_view>
#include "win32/Types.h"

namespace Renderer {

std::u16string FailureReportText(std::string_view source, int line, HRESULT hr);
HRESULT ReportFailure(std::string_view source, int line, HRESULT hr);

constexpr std::string_view SourceName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const auto dot = path.find('.');
  return dot == std::string_view::npos ? path : path.substr(0, dot);
}

}  // namespace Renderer

// Reports hr as failing here and gives it back.
#define REPORT_FAILURE(hr) ::Renderer::ReportFailure(::Renderer::SourceName(__FILE__), __LINE__, (hr))

// Evaluates expr once; a failure is reported here and returned.
#define RETURN_IF_FAILED(expr)                             \
  do {                                                     \
    const HRESULT failure_ = (expr);                       \
    if (FAILED(failure_)) return REPORT_FAILURE(failure_); \
  } while (false)

namespace Renderer {

// Runs work; what it throws is reported and becomes E_OUTOFMEMORY (out of
// memory) or E_FAIL.
template <typename Work>
HRESULT Guarded(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return REPORT_FAILURE(E_OUTOFMEMORY);
  } catch (...) {
    return REPORT_FAILURE(E_FAIL);
  }
}

}  // namespace Renderer
