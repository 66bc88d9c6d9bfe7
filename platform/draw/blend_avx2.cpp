// The blend kernel for AVX2; this file alone is compiled with -mavx2 and is
// called only after the processor was seen to support it.
#include "platform/draw/simd_avx2.h"
#include "platform/draw/blend_kernel.h"
#include "platform/draw/blend_vector.h"

namespace tategaki {

size_t BlendRowAvx2(Pixel* target, const Pixel* source, size_t n, const BlendParams& p) {
  switch (p.mode) {
    case BlendMode::kNone: return BlendVector<Avx2, BlendMode::kNone>(target, source, n, p);
    case BlendMode::kAlpha: return BlendVector<Avx2, BlendMode::kAlpha>(target, source, n, p);
    case BlendMode::kPremultiplied:
      return BlendVector<Avx2, BlendMode::kPremultiplied>(target, source, n, p);
  }
  return 0;
}

}  // namespace tategaki
