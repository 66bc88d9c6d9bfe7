// A colour channel under a bit mask in a packed pixel (BMP bit fields, DDS
// pixel formats), scaled to 0...255.
#pragma once

#include <bit>
#include <cstdint>

namespace tategaki {

struct MaskChannel {
  explicit MaskChannel(uint32_t channelMask) {
    shift = channelMask ? std::countr_zero(channelMask) : 0;
    bits = std::popcount(channelMask);
    if (bits > 8) {  // keep the top 8 bits of wide channels
      shift += bits - 8;
      bits = 8;
    }
    max = bits ? (1u << bits) - 1 : 0;
  }
  uint32_t Read(uint32_t value) const {
    if (bits == 0) return 0;
    return (((value >> shift) & max) * 255 + max / 2) / max;
  }
  int shift = 0, bits = 0;
  uint32_t max = 0;
};

}  // namespace tategaki
