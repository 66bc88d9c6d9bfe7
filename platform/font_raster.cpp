/*
 * Turns one-bit glyph bitmaps into coverage counts, and one-byte-per-pixel glyphs into an edge
 * around them. CountBlocks() lays the bitmap on a grid of s by s blocks, moved right and down by
 * an offset, and counts the set bits in each block. EdgeLevels() works out for each output pixel
 * how strongly its neighbours cover it. Both return row-major buffers without padding between
 * rows.
 */
#include "platform/font_raster.h"

#include <bit>
#include <cstddef>

namespace tategaki {
namespace {

// Integer division rounding down, for negative numerators too.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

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
      // With offsetX 3 and m 0, firstBit is -3, so q is -1 and shift is 5: the byte becomes row[0]
      // >> 3, as source(-1) reads as 0.
      const int q = FloorDiv(firstBit, 8), shift = firstBit - 8 * q;
      unsigned byte = ((source(q) << shift) | (source(q + 1) >> (8 - shift))) & 0xFF;
      // Bits past the row's width are padding.
      const int validBits = offsetX + bitWidth - 8 * m;
      if (validBits < 8) byte &= 0xFFu << (8 - validBits);
      if (byte == 0) continue;
      if (s == 8) {
        out[m] = static_cast<uint8_t>(out[m] + std::popcount(byte));
      } else if (s == 4) {
        // The last byte can reach past the last block: 4 bits at offset 0 give a width of 1, so
        // the low half has no column.
        if (2 * m < width) out[2 * m] = static_cast<uint8_t>(out[2 * m] + std::popcount(byte >> 4));
        if (2 * m + 1 < width) out[2 * m + 1] = static_cast<uint8_t>(out[2 * m + 1] + std::popcount(byte & 15u));
      } else {
        // With s at 1 each output byte comes from one bit of one row, so it is assigned, not added
        // to.
        for (int b = 0; b < 8 && 8 * m + b < width; ++b) out[8 * m + b] = static_cast<uint8_t>((byte >> (7 - b)) & 1);
      }
    }
  }
  return count;
}

std::vector<uint8_t> EdgeLevels(const std::vector<uint8_t>& glyph, int width, int height, int edge,
                                int levels) {
  const int outWidth = width + 2 * edge, outHeight = height + 2 * edge;
  std::vector<uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight, 0);
  for (int y = 0; y < outHeight; ++y) {
    for (int x = 0; x < outWidth; ++x) {
      int e = 0;
      for (int dy = -edge; dy <= edge; ++dy) {
        const int gy = y + dy - edge;
        if (gy < 0 || gy >= height) continue;
        for (int dx = -edge; dx <= edge; ++dx) {
          const int gx = x + dx - edge;
          if ((dx == 0 && dy == 0) || gx < 0 || gx >= width) continue;
          // Each neighbour closes its share of the gap left to `levels`: with levels 64, two
          // neighbours of 32 take e from 0 to 32 to 48. While glyph values stay within `levels`, e
          // does too.
          e += (levels - e) * glyph[static_cast<std::size_t>(gy) * width + gx] / levels;
        }
      }
      out[static_cast<std::size_t>(y) * outWidth + x] = static_cast<uint8_t>(e);
    }
  }
  return out;
}

}  // namespace tategaki
