#pragma once
// The renderer's one setting, "Graphics.Quality" (0 to 4): proposed from the
// adapter's description, and turned into the multisample count.
#include <string_view>
#include "win32/Types.h"

constexpr const char* kQualityKey = "Graphics.Quality";

// NVIDIA GTX x0x-x4x: 2, GTX x5x-x6x: 3, any other GTX: 4; everything else 1.
UINT32 ProposedQuality(std::u16string_view adapterDescription);

// 2 -> 2, 3 -> 4, 4 -> 8 samples; anything else 1.
UINT32 SampleCountOfQuality(UINT32 quality);

// A stored value as the quality: the value truncated, or none (false) when it
// is not within 0 to 4.
bool StoredQuality(double stored, UINT32* quality);
