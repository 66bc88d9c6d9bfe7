// What both of the packer's parsers share: the coded size and the writing of
// literals and matches, and a hash-chain match finder over the input.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "platform/files/lz_decode.h"

namespace tategaki::lz {

inline constexpr int kHashBits = 17;
inline constexpr uint32_t kNoPosition = std::numeric_limits<uint32_t>::max();

// Bytes the distance field takes: 1 up to 256 back, 2 up to 65536, else 3.
inline uint32_t DistanceBytes(uint32_t distance) {
  const uint32_t value = distance - 1;
  return value < 0x100 ? 1 : value < 0x10000 ? 2 : 3;
}

// Coded bytes a match of this length and distance takes.
inline uint32_t MatchCost(uint32_t length, uint32_t distance) {
  return 2 + (length - kLzMinMatch > 31 ? 1 : 0) + DistanceBytes(distance);
}

inline size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

struct Match {
  uint32_t length = 0;
  uint32_t distance = 0;
  int Gain() const {
    return length == 0 ? 0 : static_cast<int>(length) - static_cast<int>(MatchCost(length, distance));
  }
};

// The longest match within each distance size: [0] up to 256 back, [1] up
// to 65536, [2] any. Each is at least as long as the one before it.
using LongestBySize = std::array<Match, 3>;

// Places are chained by a hash of their first `hashBytes` bytes (4 to 8):
// more makes shorter chains, fewer finds the shortest matches.
class MatchFinder {
 public:
  MatchFinder(std::span<const uint8_t> input, int chainDepth, uint32_t hashBytes = 4)
      : input_(input), previous_(input.size(), kNoPosition), chainDepth_(chainDepth), hashBytes_(hashBytes),
        hashMask_(hashBytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * hashBytes)) - 1) {
    heads_.fill(kNoPosition);
  }

  void Insert(size_t position) {
    if (position + hashBytes_ > input_.size()) return;
    uint32_t& head = heads_[Hash(input_.data() + position)];
    previous_[position] = head;
    head = static_cast<uint32_t>(position);
  }

  // Asks for the chain head of a place about to be searched, so that the
  // search does not wait for it.
  void Prefetch(size_t position) const {
    if (position + hashBytes_ <= input_.size()) __builtin_prefetch(&heads_[Hash(input_.data() + position)]);
  }

  // The match that saves the most coded bytes.
  Match Best(size_t position) const {
    Match best;
    Walk(position, [&best](const Match& found) {
      if (found.Gain() > best.Gain()) best = found;
      return best.length;
    });
    return best;
  }

  // The longest match of each distance size. The chain runs from near to
  // far, so a farther match only counts when it is longer.
  LongestBySize Longest(size_t position) const {
    LongestBySize longest{};
    Walk(position, [&longest](const Match& found) {
      const uint32_t size = DistanceBytes(found.distance) - 1;
      for (uint32_t s = size; s < 3; ++s) {
        if (found.length > longest[s].length) longest[s] = found;
      }
      return longest[2].length;
    });
    return longest;
  }

 private:
  uint32_t Hash(const uint8_t* p) const {
    uint64_t v = 0;
    if (input_.data() + input_.size() - p >= 8) {
      std::memcpy(&v, p, 8);
      v &= hashMask_;
    } else {
      std::memcpy(&v, p, hashBytes_);
    }
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
  }

  // Calls `take(match)` for each candidate of at least the shortest length;
  // `take` returns the length a candidate must beat to matter.
  template <typename Take>
  void Walk(size_t position, Take take) const {
    if (position + std::max(kLzMinMatch, hashBytes_) > input_.size()) return;
    const uint8_t* here = input_.data() + position;
    const size_t limit = std::min<size_t>(kLzMaxMatch, input_.size() - position);
    uint32_t toBeat = 0;
    uint32_t candidate = heads_[Hash(here)];
    for (int depth = chainDepth_; depth > 0 && candidate != kNoPosition; --depth) {
      if (candidate >= position) break;
      const size_t distance = position - candidate;
      if (distance > kLzMaxDistance) break;
      const uint8_t* there = input_.data() + candidate;
      // A candidate that differs at the length to beat cannot beat it.
      if (toBeat < limit && there[toBeat] == here[toBeat]) {
        const size_t length = CommonLength(here, there, limit);
        if (length >= kLzMinMatch) {
          toBeat = take(Match{static_cast<uint32_t>(length), static_cast<uint32_t>(distance)});
          if (length == limit) break;
        }
      }
      candidate = previous_[candidate];
    }
  }

  std::span<const uint8_t> input_;
  std::array<uint32_t, size_t{1} << kHashBits> heads_;
  std::vector<uint32_t> previous_;
  int chainDepth_;
  uint32_t hashBytes_;
  uint64_t hashMask_;
};

inline void EmitLiteral(std::vector<uint8_t>& out, uint8_t byte, uint8_t escape) {
  out.push_back(byte);
  if (byte == escape) out.push_back(escape);
}

inline void EmitMatch(std::vector<uint8_t>& out, const Match& match, uint8_t escape) {
  const uint32_t lengthField = match.length - kLzMinMatch;
  const uint32_t distanceValue = match.distance - 1;
  const uint32_t distanceSize = DistanceBytes(match.distance) - 1;
  const uint32_t code = ((lengthField & 31) << 3) | (lengthField > 31 ? 4u : 0u) | distanceSize;
  // Codes at or above the escape are written one higher, so that the byte
  // after an escape equals the escape only for an escaped literal.
  out.push_back(escape);
  out.push_back(static_cast<uint8_t>(code >= escape ? code + 1 : code));
  if (lengthField > 31) out.push_back(static_cast<uint8_t>(lengthField >> 5));
  for (uint32_t i = 0; i <= distanceSize; ++i) {
    out.push_back(static_cast<uint8_t>(distanceValue >> (8 * i)));
  }
}

}  // namespace tategaki::lz
