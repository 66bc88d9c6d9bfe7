// The vector blend kernels: each blends the longest prefix of the row that
// fills whole vectors and returns its length; the caller does the rest.
#pragma once

#include <cstddef>

#include "platform/draw/blend.h"

namespace tategaki {

size_t BlendRowSse2(Pixel* target, const Pixel* source, size_t n, const BlendParams& p);
size_t BlendRowAvx2(Pixel* target, const Pixel* source, size_t n, const BlendParams& p);

}  // namespace tategaki
