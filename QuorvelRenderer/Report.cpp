#include "Report.h"
#include <cstdio>
#include "win32/Errors.h"
#include "win32/Shell.h"
#include "win32/Text.h"

namespace Renderer {

std::u16string FailureReportText(std::string_view source, int line, HRESULT hr) {
  // The system text without its line break, or the COM error object's
  // "Unknown error 0x..." / "IDispatch error #..." wording.
  const std::string message = ErrorMessageText(hr);
  std::u16string text = u"HRESULT Failure at ";
  text += Utf8ToUtf16(source);
  text += u":";
  text += Utf8ToUtf16(std::to_string(line));
  text += u" [ ";
  text += Utf8ToUtf16(message);
  text += u" ]\n";
  return text;
}

HRESULT ReportFailure(std::string_view source, int line, HRESULT hr) {
  try {
    const std::u16string text = FailureReportText(source, line, hr);
    OutputDebugStringW(text.c_str());
    const std::string narrow = Utf16ToUtf8(text);
    std::fwrite(narrow.data(), 1, narrow.size(), stderr);
    std::fflush(stderr);
  } catch (...) {
    // Out of memory while reporting: the failure itself still goes back.
  }
  return hr;
}

}  // namespace Renderer
