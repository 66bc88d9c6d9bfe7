// The blur's inner loops for SSE2.
#include "platform/draw/simd_sse2.h"
#include "platform/draw/blur_kernel.h"

namespace tategaki {

size_t BlurLineSse2(const BlurLine& line, size_t n) { return BlurLineVector<Sse2>(line, n); }
size_t PairSumsSse2(uint16_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
  return PairSumsVector<Sse2>(out, a, b, n);
}

}  // namespace tategaki
