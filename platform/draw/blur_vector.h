// The blur's vector kernels and what one output line needs. Each kernel
// handles the longest prefix that fills whole vectors and returns its
// length; the caller finishes the rest with the same arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tategaki {

inline constexpr size_t kMaxBlurGroups = 15;  // width class 32: n - 1

struct BlurLine {
  uint8_t* out;
  const uint8_t* centre;            // the taps at offset 0
  const uint16_t* pairs[2 * kMaxBlurGroups];  // per group: Q(-2j) and Q(2j-1)
  uint16_t weights[kMaxBlurGroups];
  size_t groups;
  uint16_t centreWeight;
};

size_t BlurLineSse2(const BlurLine& line, size_t n);
size_t BlurLineAvx2(const BlurLine& line, size_t n);
// out[i] = (a[i] + b[i]) * 64
size_t PairSumsSse2(uint16_t* out, const uint8_t* a, const uint8_t* b, size_t n);
size_t PairSumsAvx2(uint16_t* out, const uint8_t* a, const uint8_t* b, size_t n);

}  // namespace tategaki
