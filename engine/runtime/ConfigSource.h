#pragma once
// Reads a configuration document by URI. It stands where the engine's
// value cache will serve the game configuration, and only for that.
#include <string>
#include "foundation/Value.h"

// "assets:/X" is Assets/X below the working directory, "file:///X" is /X;
// .toml and .json are parsed as such. Throws Exception naming the URI.
Serialization::Value LoadConfigurationValue(const std::string& uri);
