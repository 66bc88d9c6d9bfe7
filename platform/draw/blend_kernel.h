// The blend kernel written once over a vector width's operations. Each
// file that includes it includes those operations (simd_sse2.h or
// simd_avx2.h) first and is compiled for that instruction set; everything here has internal linkage,
// so the copies never mix.
#pragma once

#include <algorithm>

#include "platform/draw/blend.h"

// Vector registers pass only between always-inlined functions, so the ABI
// of passing them by value never arises.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tategaki {
namespace {

constexpr uint16_t kFullWide = 65025;  // 255 * 255

// Everything of a draw that stays the same along a row, in registers.
template <class S>
struct Constants {
  typename S::Reg k, k257, bright, forceAlpha, all255, full, round128, m257, threshold;
  bool useSourceAlpha, transparent;
};

template <class S>
TATEGAKI_INLINE Constants<S> MakeConstants(const BlendParams& p) {
  Constants<S> c;
  c.k = S::Set(static_cast<uint16_t>(p.parameter));
  c.k257 = S::Set(static_cast<uint16_t>(p.parameter * 257));
  c.bright = S::SetPixel(static_cast<uint16_t>(p.brightB), static_cast<uint16_t>(p.brightG),
                         static_cast<uint16_t>(p.brightR), 255);
  c.all255 = S::Set(255);
  c.forceAlpha = p.targetHasAlpha ? S::Zero() : S::SetPixel(0, 0, 0, 255);
  c.full = S::Set(kFullWide);
  c.round128 = S::Set(128);
  c.m257 = S::Set(257);
  c.threshold = S::Set(kAlphaTestThreshold + 1);
  c.useSourceAlpha = p.transparent && p.sourceHasAlpha;
  c.transparent = p.transparent;
  return c;
}

// x / 255 rounded to nearest, for x up to 65025: the high half of
// (x + 128) * 257.
template <class S>
TATEGAKI_INLINE typename S::Reg Div255RoundV(typename S::Reg x, const Constants<S>& c) {
  return S::MulHigh(S::Add(x, c.round128), c.m257);
}
template <class S>
TATEGAKI_INLINE typename S::Reg SelectV(typename S::Reg mask, typename S::Reg yes, typename S::Reg no) {
  return S::Or(S::And(mask, yes), S::AndNot(mask, no));
}

// Cs * bright * f in 1/65025 steps: exact when bright is white, else the
// high half of (Cs * bright) * (f * 257).
template <class S, bool kWhite>
TATEGAKI_INLINE typename S::Reg ScaleSource(typename S::Reg x, typename S::Reg f, const Constants<S>& c) {
  if constexpr (kWhite) {
    return S::MulLow(x, f);
  } else {
    return S::MulHigh(S::MulLow(x, c.bright), S::MulLow(f, c.m257));
  }
}

// Two pixels (SSE2) or four (AVX2) widened to 16 bits.
template <class S, BlendMode kMode, bool kWhite>
TATEGAKI_INLINE typename S::Reg BlendWide(typename S::Reg s, typename S::Reg d, const Constants<S>& c) {
  using Reg = typename S::Reg;
  const Reg as = c.useSourceAlpha ? S::BroadcastAlpha(s) : c.all255;
  if constexpr (kMode == BlendMode::kNone) {
    const Reg colour = kWhite ? s : Div255RoundV<S>(S::MulLow(s, c.bright), c);
    const Reg out = S::MergeAlpha(colour, as);
    if (!c.transparent) return S::Or(out, c.forceAlpha);
    return S::Or(SelectV<S>(S::Less(as, c.threshold), d, out), c.forceAlpha);
  } else {
    const Reg a = Div255RoundV<S>(S::MulLow(as, c.k), c);
    const Reg destination = S::MulLow(d, S::Sub(c.all255, a));
    if constexpr (kMode == BlendMode::kAlpha) {
      // Colour lanes Cs*bright*a, the alpha lane a*a. A pixel whose a is 0
      // comes out as the target exactly, so it needs no test.
      const Reg source = ScaleSource<S, kWhite>(S::MergeAlpha(s, a), a, c);
      return S::Or(Div255RoundV<S>(S::Add(source, destination), c), c.forceAlpha);
    } else {
      // Colour lanes Cs*bright*k, the alpha lane As*k; the sum saturates.
      const Reg source = ScaleSource<S, kWhite>(S::MergeAlpha(s, as), c.k, c);
      Reg sum = S::AddSaturate(source, destination);
      sum = S::Sub(sum, S::SubSaturate(sum, c.full));
      const Reg out = Div255RoundV<S>(sum, c);
      return S::Or(SelectV<S>(S::Equal(a, S::Zero()), d, out), c.forceAlpha);
    }
  }
}

template <class S, BlendMode kMode, bool kWhite>
TATEGAKI_INLINE size_t BlendVectorAs(Pixel* target, const Pixel* source, size_t n, const BlendParams& p) {
  const Constants<S> c = MakeConstants<S>(p);
  size_t i = 0;
  for (; i + S::kPixels <= n; i += S::kPixels) {
    const auto s = S::Load(source + i);
    const auto d = S::Load(target + i);
    const auto lo = BlendWide<S, kMode, kWhite>(S::Low(s), S::Low(d), c);
    const auto hi = BlendWide<S, kMode, kWhite>(S::High(s), S::High(d), c);
    S::Store(target + i, S::Pack(lo, hi));
  }
  return i;
}

// A draw that ignores the source's alpha, at full strength and brightness,
// gives every pixel the source's colour and alpha 255 in each mode: a copy,
// which is what most whole-screen draws (backdrops, captures) are.
TATEGAKI_INLINE bool IsOpaqueCopy(const BlendParams& p) {
  const bool white = p.brightR == 255 && p.brightG == 255 && p.brightB == 255;
  const bool sourceAlphaUsed = p.transparent && p.sourceHasAlpha;
  return white && !sourceAlphaUsed && (p.mode == BlendMode::kNone || p.parameter == 255);
}

template <class S>
TATEGAKI_INLINE size_t CopyOpaque(Pixel* target, const Pixel* source, size_t n) {
  alignas(32) static constexpr Pixel kAlpha[8] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                                                 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  const auto alpha = S::Load(kAlpha);
  size_t i = 0;
  for (; i + S::kPixels <= n; i += S::kPixels) S::Store(target + i, S::Or(S::Load(source + i), alpha));
  return i;
}

template <class S, BlendMode kMode>
TATEGAKI_INLINE size_t BlendVector(Pixel* target, const Pixel* source, size_t n, const BlendParams& p) {
  if (IsOpaqueCopy(p)) return CopyOpaque<S>(target, source, n);
  if (p.brightR == 255 && p.brightG == 255 && p.brightB == 255) {
    return BlendVectorAs<S, kMode, true>(target, source, n, p);
  }
  return BlendVectorAs<S, kMode, false>(target, source, n, p);
}

}  // namespace
}  // namespace tategaki
