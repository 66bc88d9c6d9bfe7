// Little-endian reads from a byte span that never go past its end.
#pragma once

#include <cstdint>
#include <span>

namespace tategaki {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Has(size_t offset, size_t count) const {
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
