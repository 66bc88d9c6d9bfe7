#include "platform/files/lz_decode.h"

#include <endian.h>

#include <cstring>

#include "platform/files/byte_reader.h"

namespace tategaki {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Bit 7 of each byte of the result is set where `word` has a zero byte;
// the lowest set bit is always exact, which is all the decoder uses.
inline uint64_t ZeroBytes(uint64_t word) { return (word - kLowBits) & ~word & kHighBits; }

// Copies `length` bytes from `distance` back. The source may overlap what is
// being written, which repeats the last `distance` bytes.
inline void CopyMatch(uint8_t* op, size_t distance, size_t length, const uint8_t* outEnd) {
  const uint8_t* src = op - distance;
  if (distance >= 8 && static_cast<size_t>(outEnd - op) >= length + 8) {
    // Eight bytes at a time never read bytes that the same step writes; the
    // last step may write up to 7 bytes past `length`, into room checked
    // above that later output overwrites.
    for (size_t done = 0; done < length; done += 8) std::memcpy(op + done, src + done, 8);
  } else if (distance >= length) {
    std::memcpy(op, src, length);
  } else if (distance == 1) {
    std::memset(op, *src, length);
  } else {
    for (size_t i = 0; i < length; ++i) op[i] = src[i];
  }
}

}  // namespace

bool LzDecode(std::span<const uint8_t> coded, uint8_t escape, std::span<uint8_t> out) {
  const uint8_t* in = coded.data();
  const uint8_t* const inEnd = in + coded.size();
  uint8_t* const outBegin = out.data();
  uint8_t* op = outBegin;
  uint8_t* const outEnd = op + out.size();
  const uint64_t escapeWord = kLowBits * escape;

  while (in < inEnd) {
    // Literals run up to the next escape byte. Far from both ends, eight
    // bytes are stored at once and the run's end found in the same word;
    // bytes stored past the escape are overwritten by what follows.
    if (*in != escape) {
      while (inEnd - in >= 8 && outEnd - op >= 8) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        std::memcpy(op, &word, 8);
        const uint64_t escapes = ZeroBytes(word ^ escapeWord);
        if (escapes != 0) {
          const size_t run = static_cast<size_t>(__builtin_ctzll(escapes)) / 8;
          in += run;
          op += run;
          break;
        }
        in += 8;
        op += 8;
      }
      while (in < inEnd && *in != escape) {
        if (op == outEnd) return false;
        *op++ = *in++;
      }
      if (in == inEnd) break;
    }

    if (inEnd - in < 2) return false;
    const uint8_t b = in[1];
    in += 2;
    if (b == escape) {
      if (op == outEnd) return false;
      *op++ = escape;
      continue;
    }
    const uint32_t code = b > escape ? b - 1u : b;
    uint32_t length = code >> 3;
    if (code & 4) {
      if (in == inEnd) return false;
      length |= static_cast<uint32_t>(*in++) << 5;
    }
    length += kLzMinMatch;
    const uint32_t distanceSize = code & 3;
    if (distanceSize == 3) return false;
    uint32_t distance;
    if (inEnd - in >= 4) {
      // Far from the end: one load, masked to the field's 1 to 3 bytes.
      std::memcpy(&distance, in, 4);
      distance = le32toh(distance) & (0xFFFFFFu >> (8 * (2 - distanceSize)));
    } else {
      if (static_cast<size_t>(inEnd - in) <= distanceSize) return false;
      distance = in[0];
      if (distanceSize >= 1) distance |= static_cast<uint32_t>(in[1]) << 8;
      if (distanceSize == 2) distance |= static_cast<uint32_t>(in[2]) << 16;
    }
    in += distanceSize + 1;
    distance += 1;

    if (distance > static_cast<size_t>(op - outBegin)) return false;
    if (length > static_cast<size_t>(outEnd - op)) return false;
    CopyMatch(op, distance, length, outEnd);
    op += length;
  }
  return op == outEnd;
}

std::optional<std::vector<uint8_t>> DecodePackedBlock(std::span<const uint8_t> block,
                                                      uint64_t expectedSize) {
  if (block.size() < kPackedBlockHeaderSize) return std::nullopt;
  const uint32_t decodedSize = ReadU32(block.data());
  const uint32_t blockSize = ReadU32(block.data() + 4);
  const uint8_t escape = block[8];
  if (blockSize < kPackedBlockHeaderSize || blockSize > block.size()) return std::nullopt;
  if (decodedSize != expectedSize) return std::nullopt;
  const uint64_t codedSize = blockSize - kPackedBlockHeaderSize;
  if (decodedSize > codedSize * kLzMaxExpansion || !FitsInMemory(decodedSize)) return std::nullopt;

  std::vector<uint8_t> out(static_cast<size_t>(decodedSize));
  if (!LzDecode(block.subspan(kPackedBlockHeaderSize, static_cast<size_t>(codedSize)), escape, out)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace tategaki
