#include "tools/lz_encode.h"

#include <array>
#include <cstring>
#include <limits>

#include "platform/files/lz_decode.h"

namespace tategaki {
namespace {

constexpr int kHashBits = 17;
constexpr uint32_t kNoPosition = std::numeric_limits<uint32_t>::max();

uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Coded bytes a match of this length and distance takes.
uint32_t MatchCost(uint32_t length, uint32_t distance) {
  const uint32_t distanceValue = distance - 1;
  const uint32_t distanceBytes = distanceValue < 0x100 ? 1 : distanceValue < 0x10000 ? 2 : 3;
  return 2 + (length - kLzMinMatch > 31 ? 1 : 0) + distanceBytes;
}

size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t limit) {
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

class MatchFinder {
 public:
  MatchFinder(std::span<const uint8_t> input, int chainDepth)
      : input_(input), previous_(input.size(), kNoPosition), chainDepth_(chainDepth) {
    heads_.fill(kNoPosition);
  }

  void Insert(size_t position) {
    if (position + 4 > input_.size()) return;
    uint32_t& head = heads_[Hash4(input_.data() + position)];
    previous_[position] = head;
    head = static_cast<uint32_t>(position);
  }

  Match Best(size_t position) const {
    Match best;
    if (position + kLzMinMatch > input_.size()) return best;
    const uint8_t* here = input_.data() + position;
    const size_t limit = std::min<size_t>(kLzMaxMatch, input_.size() - position);
    uint32_t candidate = heads_[Hash4(here)];
    for (int depth = chainDepth_; depth > 0 && candidate != kNoPosition; --depth) {
      if (candidate >= position) break;
      const size_t distance = position - candidate;
      if (distance > kLzMaxDistance) break;
      const uint8_t* there = input_.data() + candidate;
      // A candidate that differs at the current best length cannot beat it.
      if (there[best.length] == here[best.length]) {
        const size_t length = CommonLength(here, there, limit);
        if (length >= kLzMinMatch) {
          const Match found{static_cast<uint32_t>(length), static_cast<uint32_t>(distance)};
          if (found.Gain() > best.Gain()) best = found;
          if (length == limit) break;
        }
      }
      candidate = previous_[candidate];
    }
    return best;
  }

 private:
  std::span<const uint8_t> input_;
  std::array<uint32_t, size_t{1} << kHashBits> heads_;
  std::vector<uint32_t> previous_;
  int chainDepth_;
};

void EmitLiteral(std::vector<uint8_t>& out, uint8_t byte, uint8_t escape) {
  out.push_back(byte);
  if (byte == escape) out.push_back(escape);
}

void EmitMatch(std::vector<uint8_t>& out, const Match& match, uint8_t escape) {
  const uint32_t lengthField = match.length - kLzMinMatch;
  const uint32_t distanceValue = match.distance - 1;
  const uint32_t distanceSize = distanceValue < 0x100 ? 0 : distanceValue < 0x10000 ? 1 : 2;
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

}  // namespace

uint8_t ChooseEscape(std::span<const uint8_t> input) {
  std::array<uint64_t, 256> counts{};
  for (uint8_t b : input) ++counts[b];
  uint8_t escape = 0;
  for (int b = 1; b < 256; ++b) {
    if (counts[b] < counts[escape]) escape = static_cast<uint8_t>(b);
  }
  return escape;
}

std::vector<uint8_t> LzEncode(std::span<const uint8_t> input, uint8_t escape,
                              const LzEncodeOptions& options) {
  std::vector<uint8_t> out;
  out.reserve(input.size() / 2 + 16);
  MatchFinder finder(input, options.chainDepth);
  // Every position before the one being matched is in the hash chains.
  size_t inserted = 0;
  auto insertUpTo = [&](size_t end) {
    while (inserted < end) finder.Insert(inserted++);
  };
  size_t position = 0;
  while (position < input.size()) {
    insertUpTo(position);
    Match match = finder.Best(position);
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
    block[i] = static_cast<uint8_t>(input.size() >> (8 * i));
    block[4 + i] = static_cast<uint8_t>(blockSize >> (8 * i));
  }
  block[8] = escape;
  block.insert(block.end(), coded.begin(), coded.end());
  return block;
}

}  // namespace tategaki
