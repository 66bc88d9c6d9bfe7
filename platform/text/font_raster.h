// The steps that turn a rasterised glyph into the kit's glyph image: the
// reduction of a 1-bit glyph drawn at 4x or 8x by counting set bits, and
// the edge around a glyph. Plain functions over bitmaps, so each step can
// be checked on a bitmap made by hand.
#pragma once

#include <cstdint>
#include <vector>

namespace tategaki {

// A 1-bit bitmap at scale s (most significant bit leftmost, `pitch` bytes a
// row) placed `offsetX`, `offsetY` big pixels into the first block (0 ...
// s-1). Returns, per s x s block, the number of set bits, in rows of
// `width` = (offsetX + bitWidth + s - 1) / s blocks.
std::vector<uint8_t> CountBlocks(const uint8_t* bits, int pitch, int bitWidth, int rows, int s,
                                 int offsetX, int offsetY, int& width, int& height);

// The edge of a glyph of `levels` coverage levels (1 for 1-bit glyphs, 16
// or 64 for reduced ones): for every pixel of the glyph grown by `edge` on
// each side, the neighbours within `edge` (not the pixel itself) join by
// probability union, e += (levels - e) * c / levels, truncated. The result
// is (width + 2 edge) x (height + 2 edge) levels.
std::vector<uint8_t> EdgeLevels(const std::vector<uint8_t>& glyph, int width, int height, int edge,
                                int levels);

}  // namespace tategaki
