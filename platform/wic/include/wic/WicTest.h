#pragma once
// Decoding images from memory, for tests and fuzzing.
#include <cstddef>
#include "wic/Wincodec.h"

namespace WicTest {

// A decoder over a copy of the bytes, as CreateDecoderFromFilename would
// give for a file holding them.
PLATFORM_API HRESULT CreateDecoderFromMemory(const void* data, std::size_t size, IWICBitmapDecoder** decoder);

}  // namespace WicTest
