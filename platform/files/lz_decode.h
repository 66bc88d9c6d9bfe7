// The archive's LZ77 coding with an escape byte. A literal is any byte but
// the escape; the escape followed by itself is the escape as a literal;
// otherwise the escape starts a match of 4 to 8195 bytes copied from 1 to
// 2^24 bytes back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tategaki {

inline constexpr size_t kPackedBlockHeaderSize = 9;
inline constexpr uint32_t kLzMinMatch = 4;
inline constexpr uint32_t kLzMaxMatch = 8191 + kLzMinMatch;
inline constexpr uint32_t kLzMaxDistance = 1u << 24;
// A match takes at least 4 coded bytes and yields at most kLzMaxMatch, so no
// block can decode to more than this many bytes per coded byte.
inline constexpr uint64_t kLzMaxExpansion = kLzMaxMatch / 4 + 1;

// Decodes `coded` into exactly `out.size()` bytes. False when the data is
// malformed: a match reaching before the start of the output, a cut-off
// code, a distance size of 3, or output that does not come out at the size.
bool LzDecode(std::span<const uint8_t> coded, uint8_t escape, std::span<uint8_t> out);

// Decodes a whole PackedBlock (9-byte header, then coded data).
// `expectedSize` is the size the caller's table says the contents have; a
// block that claims another size, or more than it could possibly hold, fails.
std::optional<std::vector<uint8_t>> DecodePackedBlock(std::span<const uint8_t> block,
                                                      uint64_t expectedSize);

}  // namespace tategaki
