// AVX2 operations on 16-bit lanes, for the vector kernels; only files
// compiled with -mavx2 include this. Internal to each file that includes it.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/draw/pixel.h"

#define TATEGAKI_INLINE inline __attribute__((always_inline))

namespace tategaki {
namespace {

struct Avx2 {
  using Reg = __m256i;
  static constexpr size_t kPixels = 8;
  static TATEGAKI_INLINE Reg Load(const Pixel* p) { return _mm256_loadu_si256(reinterpret_cast<const Reg*>(p)); }
  static TATEGAKI_INLINE void Store(Pixel* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<Reg*>(p), v); }
  static TATEGAKI_INLINE Reg Set(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static TATEGAKI_INLINE Reg SetPixel(uint16_t b, uint16_t g, uint16_t r, uint16_t a) {
    const auto s = [](uint16_t v) { return static_cast<short>(v); };
    return _mm256_setr_epi16(s(b), s(g), s(r), s(a), s(b), s(g), s(r), s(a), s(b), s(g), s(r),
                             s(a), s(b), s(g), s(r), s(a));
  }
  static TATEGAKI_INLINE Reg Zero() { return _mm256_setzero_si256(); }
  static TATEGAKI_INLINE Reg Low(Reg v) { return _mm256_unpacklo_epi8(v, Zero()); }
  static TATEGAKI_INLINE Reg High(Reg v) { return _mm256_unpackhi_epi8(v, Zero()); }
  static TATEGAKI_INLINE Reg Pack(Reg lo, Reg hi) { return _mm256_packus_epi16(lo, hi); }
  static TATEGAKI_INLINE Reg Add(Reg x, Reg y) { return _mm256_add_epi16(x, y); }
  static TATEGAKI_INLINE Reg AddSaturate(Reg x, Reg y) { return _mm256_adds_epu16(x, y); }
  static TATEGAKI_INLINE Reg SubSaturate(Reg x, Reg y) { return _mm256_subs_epu16(x, y); }
  static TATEGAKI_INLINE Reg Sub(Reg x, Reg y) { return _mm256_sub_epi16(x, y); }
  static TATEGAKI_INLINE Reg MulLow(Reg x, Reg y) { return _mm256_mullo_epi16(x, y); }
  static TATEGAKI_INLINE Reg MulHigh(Reg x, Reg y) { return _mm256_mulhi_epu16(x, y); }
  static TATEGAKI_INLINE Reg ShiftRight8(Reg x) { return _mm256_srli_epi16(x, 8); }
  static TATEGAKI_INLINE Reg And(Reg x, Reg y) { return _mm256_and_si256(x, y); }
  static TATEGAKI_INLINE Reg Or(Reg x, Reg y) { return _mm256_or_si256(x, y); }
  static TATEGAKI_INLINE Reg AndNot(Reg x, Reg y) { return _mm256_andnot_si256(x, y); }
  static TATEGAKI_INLINE Reg Equal(Reg x, Reg y) { return _mm256_cmpeq_epi16(x, y); }
  static TATEGAKI_INLINE Reg Less(Reg x, Reg y) { return _mm256_cmpgt_epi16(y, x); }
  // Sixteen bytes widened to sixteen 16-bit lanes, and back.
  static constexpr size_t kLanes = 16;
  static TATEGAKI_INLINE Reg LoadWidened(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static TATEGAKI_INLINE void StoreNarrowed(uint8_t* p, Reg v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
  // Sixteen 16-bit lanes from and to memory.
  static TATEGAKI_INLINE Reg LoadWide(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Reg*>(p)); }
  static TATEGAKI_INLINE void StoreWide(uint16_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<Reg*>(p), v); }
  static TATEGAKI_INLINE Reg ShiftLeft6(Reg x) { return _mm256_slli_epi16(x, 6); }
  static TATEGAKI_INLINE Reg ShiftRight6(Reg x) { return _mm256_srli_epi16(x, 6); }
  // The colour lanes of `colour` with the alpha lanes of `alpha`.
  static TATEGAKI_INLINE Reg MergeAlpha(Reg colour, Reg alpha) {
    return _mm256_blend_epi16(colour, alpha, 0x88);
  }
  static TATEGAKI_INLINE Reg BroadcastAlpha(Reg x) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF);
  }
};

}  // namespace
}  // namespace tategaki
