// The blend kernel for SSE2, which every x86-64 processor has.
#include <immintrin.h>

#include "platform/blend_kernel.h"
#include "platform/blend_vector.h"

namespace tategaki {
namespace {

// SSE2 operations on 16-bit lanes; a pixel widens to four lanes: blue,
// green, red, alpha.
struct Sse2 {
  using Reg = __m128i;
  static constexpr size_t kPixels = 4;  // per load; two registers after widening
  // Unaligned loads and stores, because a row may start at any pixel.
  static TATEGAKI_INLINE Reg Load(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(p)); }
  static TATEGAKI_INLINE void Store(Pixel* p, Reg v) { _mm_storeu_si128(reinterpret_cast<Reg*>(p), v); }
  // The cast keeps the bits: 65025 goes in as -511 and the unsigned operations read it as 65025
  // again.
  static TATEGAKI_INLINE Reg Set(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static TATEGAKI_INLINE Reg SetPixel(uint16_t b, uint16_t g, uint16_t r, uint16_t a) {
    return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r),
                          static_cast<short>(a), static_cast<short>(b), static_cast<short>(g),
                          static_cast<short>(r), static_cast<short>(a));
  }
  static TATEGAKI_INLINE Reg Zero() { return _mm_setzero_si128(); }
  // Interleaving with zero bytes turns each channel into a 16-bit lane of 0 to 255. Low takes the
  // first two pixels and High the last two, so Pack(Low(v), High(v)) gives v back.
  static TATEGAKI_INLINE Reg Low(Reg v) { return _mm_unpacklo_epi8(v, Zero()); }
  static TATEGAKI_INLINE Reg High(Reg v) { return _mm_unpackhi_epi8(v, Zero()); }
  // The pack reads lanes as signed: 256 to 32767 become 255, but 32768 and above become 0. Lanes
  // must therefore be reduced to channel range first.
  static TATEGAKI_INLINE Reg Pack(Reg lo, Reg hi) { return _mm_packus_epi16(lo, hi); }
  static TATEGAKI_INLINE Reg Add(Reg x, Reg y) { return _mm_add_epi16(x, y); }
  static TATEGAKI_INLINE Reg AddSaturate(Reg x, Reg y) { return _mm_adds_epu16(x, y); }
  // Stops at 0, so x - SubSaturate(x, y) is the smaller of the two: for 65100 and 65025 it takes
  // off 75 and leaves 65025.
  static TATEGAKI_INLINE Reg SubSaturate(Reg x, Reg y) { return _mm_subs_epu16(x, y); }
  static TATEGAKI_INLINE Reg Sub(Reg x, Reg y) { return _mm_sub_epi16(x, y); }
  // Keeps the low 16 bits, so a product is exact only up to 65535; 255 * 255 = 65025 still fits.
  static TATEGAKI_INLINE Reg MulLow(Reg x, Reg y) { return _mm_mullo_epi16(x, y); }
  static TATEGAKI_INLINE Reg MulHigh(Reg x, Reg y) { return _mm_mulhi_epu16(x, y); }
  static TATEGAKI_INLINE Reg ShiftRight8(Reg x) { return _mm_srli_epi16(x, 8); }
  static TATEGAKI_INLINE Reg And(Reg x, Reg y) { return _mm_and_si128(x, y); }
  static TATEGAKI_INLINE Reg Or(Reg x, Reg y) { return _mm_or_si128(x, y); }
  // The first operand is the one inverted, so a mask must come first.
  static TATEGAKI_INLINE Reg AndNot(Reg x, Reg y) { return _mm_andnot_si128(x, y); }
  static TATEGAKI_INLINE Reg Equal(Reg x, Reg y) { return _mm_cmpeq_epi16(x, y); }
  // A signed comparison: lanes of 32768 or more would count as negative, so both sides must stay
  // below that.
  static TATEGAKI_INLINE Reg Less(Reg x, Reg y) { return _mm_cmplt_epi16(x, y); }
  // 0xFF picks lane 3 of each half four times, which spreads each pixel's own alpha over its four
  // lanes.
  static TATEGAKI_INLINE Reg BroadcastAlpha(Reg x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
  }
};

}  // namespace

size_t BlendRowSse2(Pixel* target, const Pixel* source, size_t n, const BlendParams& p) {
  switch (p.mode) {
    case BlendMode::kNone: return BlendVector<Sse2, BlendMode::kNone>(target, source, n, p);
    case BlendMode::kAlpha: return BlendVector<Sse2, BlendMode::kAlpha>(target, source, n, p);
    case BlendMode::kPremultiplied:
      return BlendVector<Sse2, BlendMode::kPremultiplied>(target, source, n, p);
  }
  // A mode outside the three cases reports no pixels done.
  return 0;
}

}  // namespace tategaki
