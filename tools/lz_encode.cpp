/*
 * Codes bytes as literals and back-references marked by an escape byte, and puts a block header in
 * front. MakePackedBlock picks the escape before any coding, because literals and match codes both
 * depend on it, and stores it in the header. LzEncode hands over to the optimal parse when asked;
 * otherwise it walks the input once, inserting every earlier position into the match finder before
 * it searches the next.
 */
#include "tools/lz_encode.h"

#include <array>

#include "tools/lz_match_finder.h"
#include "tools/lz_optimal_parse.h"

namespace tategaki {

using lz::EmitLiteral;
using lz::EmitMatch;
using lz::Match;

LzEncodeOptions LzLevel(int level) {
  switch (level) {
    case 1: return {.chainDepth = 8, .lazy = false};
    case 2: return {.chainDepth = 32, .lazy = true};
    case 3: return {.chainDepth = 256, .lazy = true};
    // Level 4 and any number outside 1 to 3 land here; `lazy` is not read once `optimal` is set.
    default: return {.chainDepth = 32, .lazy = false, .optimal = true};
  }
}

uint8_t ChooseEscape(std::span<const uint8_t> input) {
  std::array<uint64_t, 256> counts{};
  for (uint8_t b : input) ++counts[b];
  uint8_t escape = 0;
  for (int b = 1; b < 256; ++b) {
    // A tie keeps the lower byte, so empty input gives 0.
    if (counts[b] < counts[escape]) escape = static_cast<uint8_t>(b);
  }
  return escape;
}

std::vector<uint8_t> LzEncode(std::span<const uint8_t> input, uint8_t escape,
                              const LzEncodeOptions& options) {
  if (options.optimal) return LzEncodeOptimal(input, escape, options.chainDepth);
  std::vector<uint8_t> out;
  out.reserve(input.size() / 2 + 16);
  lz::MatchFinder finder(input, options.chainDepth);
  // Every position before the one being matched is in the hash chains.
  size_t inserted = 0;
  auto insertUpTo = [&](size_t end) {
    while (inserted < end) finder.Insert(inserted++);
  };
  size_t position = 0;
  while (position < input.size()) {
    insertUpTo(position);
    Match match = finder.Best(position);
    // A match must save bytes: 4 bytes from 300 back cost 2 + 2 coded bytes, gain 0 and go out as
    // a literal.
    if (match.Gain() <= 0) {
      EmitLiteral(out, input[position], escape);
      ++position;
      continue;
    }
    // Lazy matching: while a match one byte later gains more, emit a literal
    // and take that one instead.
    while (options.lazy && position + 1 < input.size()) {
      insertUpTo(position + 1);
      const Match next = finder.Best(position + 1);
      // On a tie the earlier match stays, which saves emitting a literal first.
      if (next.Gain() <= match.Gain()) break;
      EmitLiteral(out, input[position], escape);
      ++position;
      match = next;
    }
    EmitMatch(out, match, escape);
    position += match.length;
  }
  return out;
}

std::vector<uint8_t> MakePackedBlock(std::span<const uint8_t> input,
                                     const LzEncodeOptions& options) {
  const uint8_t escape = ChooseEscape(input);
  const std::vector<uint8_t> coded = LzEncode(input, escape, options);
  std::vector<uint8_t> block(kPackedBlockHeaderSize);
  const uint64_t blockSize = kPackedBlockHeaderSize + coded.size();
  for (int i = 0; i < 4; ++i) {
    // Both sizes are stored low byte first: 1000 (0x3E8) becomes E8 03 00 00. blockSize counts the
    // header too.
    block[i] = static_cast<uint8_t>(input.size() >> (8 * i));
    block[4 + i] = static_cast<uint8_t>(blockSize >> (8 * i));
  }
  block[8] = escape;
  block.insert(block.end(), coded.begin(), coded.end());
  return block;
}

}  // namespace tategaki
