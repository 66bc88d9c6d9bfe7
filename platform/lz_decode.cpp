/*
 * Unpacks blocks in which literal bytes are mixed with back-references introduced by an escape
 * byte. DecodePackedBlock checks the header's sizes before allocating, then hands the coded bytes
 * to LzDecode, which copies literal runs and has CopyMatch repeat earlier output. Input that ends
 * early, points before the output or overfills it fails the decode.
 */
#include "platform/lz_decode.h"

#include <cstring>

namespace tategaki {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Copies `length` bytes from `distance` back. The source may overlap what is
// being written, which repeats the last `distance` bytes.
inline void CopyMatch(uint8_t* op, size_t distance, size_t length, const uint8_t* outEnd) {
  const uint8_t* src = op - distance;
  if (distance >= length) {
    std::memcpy(op, src, length);
  } else if (distance >= 8 && static_cast<size_t>(outEnd - op) >= length + 8) {
    // Eight bytes at a time never read bytes that this chunk writes; the
    // last chunk may write past `length`, into room checked above.
    for (size_t done = 0; done < length; done += 8) std::memcpy(op + done, src + done, 8);
  } else {
    // Strictly forwards, one byte at a time: with distance 1 and length 5, each byte written is
    // the source of the next, giving five copies of the last byte.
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

  while (in < inEnd) {
    // A run of literals ends at the next escape byte.
    const void* found = std::memchr(in, escape, static_cast<size_t>(inEnd - in));
    const uint8_t* runEnd = found ? static_cast<const uint8_t*>(found) : inEnd;
    const size_t run = static_cast<size_t>(runEnd - in);
    if (run > static_cast<size_t>(outEnd - op)) return false;
    if (run != 0) std::memcpy(op, in, run);
    op += run;
    in = runEnd;
    if (in == inEnd) break;

    if (inEnd - in < 2) return false;
    const uint8_t b = in[1];
    in += 2;
    // An escape byte doubled stands for one literal escape byte.
    if (b == escape) {
      if (op == outEnd) return false;
      *op++ = escape;
      continue;
    }
    // Codes above the escape are shifted down by one, since the escape's own value is taken. With
    // escape 0x10, byte 0x15 is code 20: low length bits 2, another length byte follows, one
    // distance byte. If that length byte is 3, length is 2 | 96 = 98 before the minimum is added.
    const uint32_t code = b > escape ? b - 1u : b;
    uint32_t length = code >> 3;
    if (code & 4) {
      if (in == inEnd) return false;
      length |= static_cast<uint32_t>(*in++) << 5;
    }
    length += kLzMinMatch;
    const uint32_t distanceBytes = (code & 3) + 1;
    if (distanceBytes == 4 || static_cast<size_t>(inEnd - in) < distanceBytes) return false;
    uint32_t distance = in[0];
    if (distanceBytes >= 2) distance |= static_cast<uint32_t>(in[1]) << 8;
    if (distanceBytes == 3) distance |= static_cast<uint32_t>(in[2]) << 16;
    in += distanceBytes;
    // Stored less one, so a distance of 0 cannot occur.
    distance += 1;

    if (distance > static_cast<size_t>(op - outBegin)) return false;
    if (length > static_cast<size_t>(outEnd - op)) return false;
    CopyMatch(op, distance, length, outEnd);
    op += length;
  }
  // Input that runs out before the output is full is a failure too.
  return op == outEnd;
}

std::optional<std::vector<uint8_t>> DecodePackedBlock(std::span<const uint8_t> block,
                                                      uint64_t expectedSize) {
  if (block.size() < kPackedBlockHeaderSize) return std::nullopt;
  const uint32_t decodedSize = ReadU32(block.data());
  const uint32_t blockSize = ReadU32(block.data() + 4);
  const uint8_t escape = block[8];
  // The stored size counts the header, so the subtraction below cannot wrap; bytes past it are
  // ignored.
  if (blockSize < kPackedBlockHeaderSize || blockSize > block.size()) return std::nullopt;
  if (decodedSize != expectedSize) return std::nullopt;
  const uint64_t codedSize = blockSize - kPackedBlockHeaderSize;
  // Checked before allocating, so a short block cannot demand a huge buffer.
  if (decodedSize > codedSize * kLzMaxExpansion) return std::nullopt;

  std::vector<uint8_t> out(decodedSize);
  if (!LzDecode(block.subspan(kPackedBlockHeaderSize, codedSize), escape, out)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace tategaki
