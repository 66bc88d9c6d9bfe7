#include "platform/text/font_raster.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace tategaki {
namespace {

// Integer division rounding down, for negative numerators too.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

uint64_t LoadBigEndian(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Set bits per byte, for all eight bytes of a word at once.
uint64_t BitsPerByte(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ull);
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  return (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}

// The 8 x 8 case, which the engine's fonts use: each row is shifted into
// place 64 bits at a time and its blocks counted a word at a time; a
// block's count over its 8 rows (at most 64) stays within its byte.
void CountBlocksOf8(const uint8_t* bits, int pitch, int bitWidth, int rows, int offsetX,
                    int offsetY, int width, std::vector<uint8_t>& count) {
  const int rowBytes = (bitWidth + 7) / 8;
  const int words = (width + 7) / 8;
  std::vector<uint8_t> padded(static_cast<std::size_t>(words) * 8 + 8, 0);
  std::vector<uint64_t> sums(static_cast<std::size_t>(words), 0);
  const unsigned lastMask = 0xFFu << (8 * rowBytes - bitWidth) & 0xFFu;
  auto flush = [&](int blockRow) {
    uint8_t* out = count.data() + static_cast<std::size_t>(blockRow) * width;
    for (int w = 0; w < words; ++w) {
      uint8_t lanes[8];
      std::memcpy(lanes, &sums[w], 8);
      for (int k = 0; k < 8 && 8 * w + k < width; ++k) out[8 * w + k] = lanes[k];
      sums[w] = 0;
    }
  };
  int blockRow = offsetY / 8;
  for (int r = 0; r < rows; ++r) {
    if ((offsetY + r) / 8 != blockRow) {
      flush(blockRow);
      blockRow = (offsetY + r) / 8;
    }
    std::memcpy(padded.data(), bits + static_cast<std::ptrdiff_t>(r) * pitch, rowBytes);
    padded[rowBytes - 1] = static_cast<uint8_t>(padded[rowBytes - 1] & lastMask);
    uint64_t previous = 0;
    for (int w = 0; w < words; ++w) {
      const uint64_t current = LoadBigEndian(padded.data() + 8 * w);
      const uint64_t aligned = offsetX == 0 ? current : (current >> offsetX) | (previous << (64 - offsetX));
      previous = current;
      // Back to memory order: byte k of the sum is block 8w + k.
      sums[w] += __builtin_bswap64(BitsPerByte(aligned));
    }
  }
  flush(blockRow);
}

}  // namespace

std::vector<uint8_t> CountBlocks(const uint8_t* bits, int pitch, int bitWidth, int rows, int s,
                                 int offsetX, int offsetY, int& width, int& height) {
  width = (offsetX + bitWidth + s - 1) / s;
  height = (offsetY + rows + s - 1) / s;
  if (bitWidth <= 0 || rows <= 0) {
    width = height = 0;
    return {};
  }
  std::vector<uint8_t> count(static_cast<std::size_t>(width) * height, 0);
  if (s == 8) {
    CountBlocksOf8(bits, pitch, bitWidth, rows, offsetX, offsetY, width, count);
    return count;
  }
  const int rowBytes = (bitWidth + 7) / 8;
  // Each row's bits shifted right by offsetX and read a byte at a time; a
  // byte then holds whole blocks of 1, 4 or 8 bits.
  const int alignedBytes = (offsetX + bitWidth + 7) / 8;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* row = bits + static_cast<std::ptrdiff_t>(r) * pitch;
    auto source = [&](int i) -> unsigned { return i >= 0 && i < rowBytes ? row[i] : 0u; };
    uint8_t* out = count.data() + static_cast<std::size_t>((offsetY + r) / s) * width;
    for (int m = 0; m < alignedBytes; ++m) {
      const int firstBit = 8 * m - offsetX;
      const int q = FloorDiv(firstBit, 8), shift = firstBit - 8 * q;
      unsigned byte = ((source(q) << shift) | (source(q + 1) >> (8 - shift))) & 0xFF;
      // Bits past the row's width are padding.
      const int validBits = offsetX + bitWidth - 8 * m;
      if (validBits < 8) byte &= 0xFFu << (8 - validBits);
      if (byte == 0) continue;
      if (s == 8) {
        out[m] = static_cast<uint8_t>(out[m] + std::popcount(byte));
      } else if (s == 4) {
        if (2 * m < width) out[2 * m] = static_cast<uint8_t>(out[2 * m] + std::popcount(byte >> 4));
        if (2 * m + 1 < width) out[2 * m + 1] = static_cast<uint8_t>(out[2 * m + 1] + std::popcount(byte & 15u));
      } else {
        for (int b = 0; b < 8 && 8 * m + b < width; ++b) out[8 * m + b] = static_cast<uint8_t>((byte >> (7 - b)) & 1);
      }
    }
  }
  return count;
}

std::vector<uint8_t> EdgeLevels(const std::vector<uint8_t>& glyph, int width, int height, int edge,
                                int levels) {
  const int outWidth = width + 2 * edge, outHeight = height + 2 * edge;
  // Levels are 1, 16 or 64: the division is a shift.
  const int shift = std::countr_zero(static_cast<unsigned>(levels));
  std::vector<uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight, 0);
  for (int y = 0; y < outHeight; ++y) {
    const int gy0 = std::max(y - 2 * edge, 0), gy1 = std::min(y, height - 1);
    for (int x = 0; x < outWidth; ++x) {
      const int gx0 = std::max(x - 2 * edge, 0), gx1 = std::min(x, width - 1);
      int e = 0;
      // Neighbours in rows from the top, each row from the left; once full,
      // the union stays full.
      for (int gy = gy0; gy <= gy1 && e < levels; ++gy) {
        const uint8_t* row = glyph.data() + static_cast<std::size_t>(gy) * width;
        for (int gx = gx0; gx <= gx1; ++gx) {
          const int c = row[gx];
          if (c == 0 || (gx == x - edge && gy == y - edge)) continue;
          e += ((levels - e) * c) >> shift;
        }
      }
      out[static_cast<std::size_t>(y) * outWidth + x] = static_cast<uint8_t>(e);
    }
  }
  return out;
}

}  // namespace tategaki
