// Little-endian reads from a byte span that never go past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tategaki {

// True when `count` bytes can be addressed here: always on a 64-bit
// machine, not past 4 GB where size_t is 32 bits (the browser).
inline bool FitsInMemory(uint64_t count) { return static_cast<uint64_t>(static_cast<size_t>(count)) == count; }

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // 64-bit on every machine, so that a size worked out from a file's
  // fields is never cut short where size_t is 32 bits (the browser).
  bool Has(uint64_t offset, uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // 0 past the end; callers check Has() first where it matters.
  uint8_t U8(size_t offset) const { return Has(offset, 1) ? bytes_[offset] : 0; }
  uint16_t U16(size_t offset) const {
    return static_cast<uint16_t>(U8(offset) | U8(offset + 1) << 8);
  }
  uint32_t U32(size_t offset) const {
    return static_cast<uint32_t>(U16(offset)) | static_cast<uint32_t>(U16(offset + 2)) << 16;
  }
  int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace tategaki
