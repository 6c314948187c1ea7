#pragma once
// The failure report of the content container: "HRESULT Failure at " source
// ":" line " [ " system message " ]", to the debugger output and stderr.
#include <string>
#include "win32/Types.h"

namespace Content {

std::string FailureReportText(const char* source, int line, HRESULT hr);

// Writes the report; hr is returned unchanged.
HRESULT ReportFailure(const char* source, int line, HRESULT hr);

}  // namespace Content
