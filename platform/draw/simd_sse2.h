// SSE2 operations on 16-bit lanes, for the vector kernels. A pixel widens
// to four lanes: blue, green, red, alpha. Internal to each file that
// includes it.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/draw/pixel.h"

#define TATEGAKI_INLINE inline __attribute__((always_inline))

namespace tategaki {
namespace {

struct Sse2 {
  using Reg = __m128i;
  static constexpr size_t kPixels = 4;  // per load; two registers after widening
  static TATEGAKI_INLINE Reg Load(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(p)); }
  static TATEGAKI_INLINE void Store(Pixel* p, Reg v) { _mm_storeu_si128(reinterpret_cast<Reg*>(p), v); }
  static TATEGAKI_INLINE Reg Set(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static TATEGAKI_INLINE Reg SetPixel(uint16_t b, uint16_t g, uint16_t r, uint16_t a) {
    return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r),
                          static_cast<short>(a), static_cast<short>(b), static_cast<short>(g),
                          static_cast<short>(r), static_cast<short>(a));
  }
  static TATEGAKI_INLINE Reg Zero() { return _mm_setzero_si128(); }
  static TATEGAKI_INLINE Reg Low(Reg v) { return _mm_unpacklo_epi8(v, Zero()); }
  static TATEGAKI_INLINE Reg High(Reg v) { return _mm_unpackhi_epi8(v, Zero()); }
  static TATEGAKI_INLINE Reg Pack(Reg lo, Reg hi) { return _mm_packus_epi16(lo, hi); }
  static TATEGAKI_INLINE Reg Add(Reg x, Reg y) { return _mm_add_epi16(x, y); }
  static TATEGAKI_INLINE Reg AddSaturate(Reg x, Reg y) { return _mm_adds_epu16(x, y); }
  static TATEGAKI_INLINE Reg SubSaturate(Reg x, Reg y) { return _mm_subs_epu16(x, y); }
  static TATEGAKI_INLINE Reg Sub(Reg x, Reg y) { return _mm_sub_epi16(x, y); }
  static TATEGAKI_INLINE Reg MulLow(Reg x, Reg y) { return _mm_mullo_epi16(x, y); }
  static TATEGAKI_INLINE Reg MulHigh(Reg x, Reg y) { return _mm_mulhi_epu16(x, y); }
  static TATEGAKI_INLINE Reg ShiftRight8(Reg x) { return _mm_srli_epi16(x, 8); }
  static TATEGAKI_INLINE Reg And(Reg x, Reg y) { return _mm_and_si128(x, y); }
  static TATEGAKI_INLINE Reg Or(Reg x, Reg y) { return _mm_or_si128(x, y); }
  static TATEGAKI_INLINE Reg AndNot(Reg x, Reg y) { return _mm_andnot_si128(x, y); }
  static TATEGAKI_INLINE Reg Equal(Reg x, Reg y) { return _mm_cmpeq_epi16(x, y); }
  static TATEGAKI_INLINE Reg Less(Reg x, Reg y) { return _mm_cmplt_epi16(x, y); }
  // Eight bytes widened to eight 16-bit lanes, and back.
  static constexpr size_t kLanes = 8;
  static TATEGAKI_INLINE Reg LoadWidened(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const Reg*>(p)), Zero());
  }
  static TATEGAKI_INLINE void StoreNarrowed(uint8_t* p, Reg v) {
    _mm_storel_epi64(reinterpret_cast<Reg*>(p), _mm_packus_epi16(v, v));
  }
  // Eight 16-bit lanes from and to memory.
  static TATEGAKI_INLINE Reg LoadWide(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(p)); }
  static TATEGAKI_INLINE void StoreWide(uint16_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<Reg*>(p), v); }
  static TATEGAKI_INLINE Reg ShiftLeft6(Reg x) { return _mm_slli_epi16(x, 6); }
  static TATEGAKI_INLINE Reg ShiftRight6(Reg x) { return _mm_srli_epi16(x, 6); }
  // The colour lanes of `colour` with the alpha lanes of `alpha`.
  static TATEGAKI_INLINE Reg MergeAlpha(Reg colour, Reg alpha) {
    const Reg lanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    return Or(And(lanes, alpha), AndNot(lanes, colour));
  }
  static TATEGAKI_INLINE Reg BroadcastAlpha(Reg x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
  }
};

}  // namespace
}  // namespace tategaki
