// The archiver's side of the archive's LZ77 coding: a hash-chain match
// finder, then a greedy parse with one step of lazy matching or, at the
// highest level, the parse that takes the fewest coded bytes. Either writes
// the escape-byte code that the reader's decoder reads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tategaki {

struct LzEncodeOptions {
  // How many earlier places with the same 4 bytes are compared at each
  // position; more finds longer matches and costs time.
  int chainDepth = 32;
  bool lazy = true;
  // Cuts the input into literals and matches by their exact coded sizes
  // rather than match by match; several times slower.
  bool optimal = false;
};

// Levels from fastest to smallest; the archiver packs at the default.
inline constexpr int kLzFastestLevel = 1;
inline constexpr int kLzDefaultLevel = 2;
inline constexpr int kLzSmallestLevel = 4;
// The options of a level from kLzFastestLevel to kLzSmallestLevel.
LzEncodeOptions LzLevel(int level);

// The byte that occurs least often in `input`: as the escape it costs the
// fewest doubled literals.
uint8_t ChooseEscape(std::span<const uint8_t> input);

// The coded data alone (no block header).
std::vector<uint8_t> LzEncode(std::span<const uint8_t> input, uint8_t escape,
                              const LzEncodeOptions& options = {});

// A whole PackedBlock: DecodedSize, BlockSize, the escape, the coded data.
std::vector<uint8_t> MakePackedBlock(std::span<const uint8_t> input,
                                     const LzEncodeOptions& options = {});

}  // namespace tategaki
