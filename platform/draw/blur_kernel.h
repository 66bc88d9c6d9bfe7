// The blur's inner loops written once over a vector width's operations.
// Each file that includes it includes those operations (simd_sse2.h or
// simd_avx2.h) first and is compiled for that instruction set; everything
// here has internal linkage.
//
// Sums are kept in 1/64 of a channel step in 16-bit lanes; weights are
// 16-bit fractions of 65536. The four taps of a group share one weight and
// come as two pair sums, each the sum of two neighbouring taps already
// multiplied by 64.
#pragma once

#include "platform/draw/blur_vector.h"

namespace tategaki {
namespace {

template <class S>
TATEGAKI_INLINE size_t PairSumsVector(uint16_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + S::kLanes <= n; i += S::kLanes) {
    const auto sum = S::ShiftLeft6(S::Add(S::LoadWidened(a + i), S::LoadWidened(b + i)));
    S::StoreWide(out + i, sum);
  }
  return i;
}

template <class S>
TATEGAKI_INLINE size_t BlurLineVector(const BlurLine& line, size_t n) {
  using Reg = typename S::Reg;
  Reg weights[kMaxBlurGroups];
  for (size_t g = 0; g < line.groups; ++g) weights[g] = S::Set(line.weights[g]);
  const Reg centreWeight = S::Set(line.centreWeight);
  const Reg half = S::Set(1 << 5);
  size_t i = 0;
  for (; i + S::kLanes <= n; i += S::kLanes) {
    Reg sum = S::MulHigh(S::ShiftLeft6(S::LoadWidened(line.centre + i)), centreWeight);
    for (size_t g = 0; g < line.groups; ++g) {
      const Reg four = S::Add(S::LoadWide(line.pairs[2 * g] + i), S::LoadWide(line.pairs[2 * g + 1] + i));
      sum = S::Add(sum, S::MulHigh(four, weights[g]));
    }
    S::StoreNarrowed(line.out + i, S::ShiftRight6(S::Add(sum, half)));
  }
  return i;
}

}  // namespace
}  // namespace tategaki
