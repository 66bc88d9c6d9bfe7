// The archiver's side of the archive's LZ77 coding: a hash-chain match
// finder with one step of lazy matching, writing the escape-byte code that
// the reader's decoder reads.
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
};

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
