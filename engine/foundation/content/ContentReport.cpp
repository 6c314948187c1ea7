/*
 * Formats a failed HRESULT with its source position as one line of text and sends it to the
 * debugger and stderr.
 */
#include "ContentReport.h"
#include <cstdio>
#include "win32/Errors.h"
#include "win32/Shell.h"
#include "win32/Text.h"

namespace Content {

std::string FailureReportText(const char* source, int line, HRESULT hr) {
  // System messages usually end in a line break, which would split the report; a message of
  // nothing but line breaks becomes empty and takes the fallback below.
  std::string message = SystemMessageText(hr);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  // Codes the system has no text for get the COM error object's wording.
  if (message.empty()) message = ErrorMessageText(hr);
  return "HRESULT Failure at " + std::string(source) + ":" + std::to_string(line) + " [ " + message + " ]\n";
}

HRESULT ReportFailure(const char* source, int line, HRESULT hr) {
  const std::string text = FailureReportText(source, line, hr);
  OutputDebugStringW(Utf8ToUtf16(text).c_str());
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return hr;
}

}  // namespace Content
