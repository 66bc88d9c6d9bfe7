// The blend kernel for SSE2, which every x86-64 processor has.
#include "platform/draw/simd_sse2.h"
#include "platform/draw/blend_kernel.h"
#include "platform/draw/blend_vector.h"

namespace tategaki {

size_t BlendRowSse2(Pixel* target, const Pixel* source, size_t n, const BlendParams& p) {
  switch (p.mode) {
    case BlendMode::kNone: return BlendVector<Sse2, BlendMode::kNone>(target, source, n, p);
    case BlendMode::kAlpha: return BlendVector<Sse2, BlendMode::kAlpha>(target, source, n, p);
    case BlendMode::kPremultiplied:
      return BlendVector<Sse2, BlendMode::kPremultiplied>(target, source, n, p);
  }
  return 0;
}

}  // namespace tategaki
