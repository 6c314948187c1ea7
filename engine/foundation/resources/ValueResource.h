#pragma once
// The engine's cache of parsed data resources and its loader.
#include <memory>
#include <string>
#include "foundation/Value.h"
#include "foundation/resources/ResourceCache.h"

// The loader of the value cache: a Lua template when the URI's host is
// "lua", TOML for ".toml", JSON for ".json" (extensions in any case), BSON
// for anything else. Sets *keep. Throws Exception (HRESULTException for a
// URI that does not parse).
std::unique_ptr<Serialization::Value> LoadValueResource(const std::string& uri, bool* keep);

// The process's value cache, with LoadValueResource as its loader.
ResourceCache<Serialization::Value>& ValueCache();
