#pragma once
// Resource URIs ("assets:/Config/Input.toml", "file:///tmp/level.toml") to
// file-system paths and open streams.
#include <memory>
#include <optional>
#include <string>
#include "foundation/resources/ResourceLoader.h"
#include "win32/ComPtr.h"
#include "win32/Uri.h"

// The parsed, canonicalised URI; throws HRESULTException with the parser's
// result for text that is not a URI.
ComPtr<IUri> CreateResourceUri(const std::u16string& text);

// The file-system path a URI names; no value for a "file" URI whose path is
// shorter than two characters. Does not test whether the file exists. An
// unknown scheme throws Exception "Unknown resource URI scheme `scheme`".
std::optional<std::u16string> ResolveResourcePath(const std::string& uri);

// The opened resource, or null when it does not exist. A file that exists
// but cannot be read gives a holder whose stream is in the failed state.
// Throws as ResolveResourcePath.
std::unique_ptr<resources::StreamHolder> OpenResourceStream(const std::string& uri);

// A component of a parsed URI; a failure HRESULT throws HRESULTException.
std::u16string UriComponent(IUri* uri, HRESULT (IUri::*get)(BSTR*));
// The same, with no value when the component cannot be read.
std::optional<std::u16string> TryUriComponent(IUri* uri, HRESULT (IUri::*get)(BSTR*));
