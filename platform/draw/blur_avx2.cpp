// The blur's inner loops for AVX2; compiled with -mavx2 and called only
// after the processor was seen to support it.
#include "platform/draw/simd_avx2.h"
#include "platform/draw/blur_kernel.h"

namespace tategaki {

size_t BlurLineAvx2(const BlurLine& line, size_t n) { return BlurLineVector<Avx2>(line, n); }
size_t PairSumsAvx2(uint16_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
  return PairSumsVector<Avx2>(out, a, b, n);
}

}  // namespace tategaki
