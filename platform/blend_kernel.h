// The blend kernel written once over a vector width's operations. Each
// file that includes it supplies those operations (SSE2 or AVX2) and is
// compiled for that instruction set; everything here has internal linkage,
// so the copies never mix.
#pragma once

#include <algorithm>

#include "platform/blend.h"

// Vector registers pass only between always-inlined functions, so the ABI
// of passing them by value never arises.
#pragma GCC diagnostic ignored "-Wpsabi"

#define TATEGAKI_INLINE inline __attribute__((always_inline))

namespace tategaki {
namespace {

constexpr uint16_t kFullWide = 65025;  // 255 * 255

// Everything of a draw that stays the same along a row, in registers.
template <class S>
struct Constants {
  typename S::Reg k, k257, bright, alphaLanes, forceAlpha, all255, full, round128, threshold;
  bool useSourceAlpha, transparent;
};

template <class S>
TATEGAKI_INLINE Constants<S> MakeConstants(const BlendParams& p) {
  Constants<S> c;
  c.k = S::Set(static_cast<uint16_t>(p.parameter));
  c.k257 = S::Set(static_cast<uint16_t>(p.parameter * 257));
  c.bright = S::SetPixel(static_cast<uint16_t>(p.brightB), static_cast<uint16_t>(p.brightG),
                         static_cast<uint16_t>(p.brightR), 255);
  c.alphaLanes = S::SetPixel(0, 0, 0, 0xFFFF);
  c.all255 = S::Set(255);
  c.forceAlpha = p.targetHasAlpha ? S::Zero() : S::SetPixel(0, 0, 0, 255);
  c.full = S::Set(kFullWide);
  c.round128 = S::Set(128);
  c.threshold = S::Set(kAlphaTestThreshold + 1);
  c.useSourceAlpha = p.transparent && p.sourceHasAlpha;
  c.transparent = p.transparent;
  return c;
}

template <class S>
TATEGAKI_INLINE typename S::Reg Div255RoundV(typename S::Reg x, const Constants<S>& c) {
  const auto t = S::Add(x, c.round128);
  return S::ShiftRight8(S::Add(t, S::ShiftRight8(t)));
}
template <class S>
TATEGAKI_INLINE typename S::Reg SelectV(typename S::Reg mask, typename S::Reg yes, typename S::Reg no) {
  return S::Or(S::And(mask, yes), S::AndNot(mask, no));
}

// Two pixels (SSE2) or four (AVX2) widened to 16 bits.
template <class S, BlendMode kMode>
TATEGAKI_INLINE typename S::Reg BlendWide(typename S::Reg s, typename S::Reg d, const Constants<S>& c) {
  using Reg = typename S::Reg;
  const Reg as = c.useSourceAlpha ? S::BroadcastAlpha(s) : c.all255;
  Reg out, keep;
  if constexpr (kMode == BlendMode::kNone) {
    out = SelectV<S>(c.alphaLanes, as, Div255RoundV<S>(S::MulLow(s, c.bright), c));
    keep = c.transparent ? S::Less(as, c.threshold) : S::Zero();
  } else {
    const Reg a = Div255RoundV<S>(S::MulLow(as, c.k), c);
    const Reg inverse = S::Sub(c.all255, a);
    const Reg destination = S::MulLow(d, inverse);
    if constexpr (kMode == BlendMode::kAlpha) {
      // Colour lanes Cs*bright*a, the alpha lane a*a.
      const Reg source = S::MulLow(SelectV<S>(c.alphaLanes, a, s), c.bright);
      const Reg a257 = S::MulLow(a, S::Set(257));
      out = Div255RoundV<S>(S::Add(S::MulHigh(source, a257), destination), c);
    } else {
      // Colour lanes Cs*bright*k, the alpha lane As*k; the sum saturates.
      const Reg source = S::MulLow(SelectV<S>(c.alphaLanes, as, s), c.bright);
      Reg sum = S::AddSaturate(S::MulHigh(source, c.k257), destination);
      sum = S::Sub(sum, S::SubSaturate(sum, c.full));
      out = Div255RoundV<S>(sum, c);
    }
    keep = S::Equal(a, S::Zero());
  }
  return S::Or(SelectV<S>(keep, d, out), c.forceAlpha);
}

template <class S, BlendMode kMode>
TATEGAKI_INLINE size_t BlendVector(Pixel* target, const Pixel* source, size_t n, const BlendParams& p) {
  const Constants<S> c = MakeConstants<S>(p);
  size_t i = 0;
  for (; i + S::kPixels <= n; i += S::kPixels) {
    const auto s = S::Load(source + i);
    const auto d = S::Load(target + i);
    const auto lo = BlendWide<S, kMode>(S::Low(s), S::Low(d), c);
    const auto hi = BlendWide<S, kMode>(S::High(s), S::High(d), c);
    S::Store(target + i, S::Pack(lo, hi));
  }
  return i;
}

}  // namespace
}  // namespace tategaki
