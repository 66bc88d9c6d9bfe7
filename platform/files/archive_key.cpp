#include "platform/files/archive_key.h"

#include <cstring>

namespace tategaki {
namespace {

constexpr uint8_t RotateLeft(uint8_t b, int n) {
  return static_cast<uint8_t>((b << n) | (b >> (8 - n)));
}
constexpr uint8_t SwapNibbles(uint8_t b) { return RotateLeft(b, 4); }

}  // namespace

ArchiveKey BuildArchiveKey(std::string_view keyString) {
  ArchiveKey key;
  for (size_t i = 0; i < key.size(); ++i) {
    key[i] = keyString.empty() ? kArchiveKeyFill
                               : static_cast<uint8_t>(keyString[i % keyString.size()]);
  }
  // The fixed transform: complements, nibble swaps, rotations and XORs, so
  // that a repeated fill byte does not give a repeated key.
  key[0] = static_cast<uint8_t>(~key[0]);
  key[1] = SwapNibbles(key[1]);
  key[2] ^= 0x8A;
  key[3] = static_cast<uint8_t>(~SwapNibbles(key[3]));
  key[4] = RotateLeft(key[4], 3);
  key[5] ^= 0x5D;
  key[6] = static_cast<uint8_t>(~RotateLeft(key[6], 1));
  key[7] = SwapNibbles(key[7] ^ 0x3C);
  key[8] = RotateLeft(key[8], 6) ^ 0xE1;
  key[9] = static_cast<uint8_t>(~key[9]) ^ 0x27;
  key[10] = RotateLeft(key[10], 5);
  key[11] = SwapNibbles(key[11]) ^ 0x96;
  return key;
}

ArchiveKey FallbackArchiveKey() {
  ArchiveKey key;
  key.fill(kArchiveFallbackKeyByte);
  return key;
}

void Scramble(std::span<uint8_t> bytes, const ArchiveKey& key, uint64_t keyPosition) {
  size_t k = static_cast<size_t>(keyPosition % key.size());
  auto step = [&k, &key] {
    const uint8_t b = key[k];
    k = k + 1 == key.size() ? 0 : k + 1;
    return b;
  };
  uint8_t* p = bytes.data();
  size_t left = bytes.size();
  if (left >= 96) {
    // 48 bytes hold the key four times over, in phase, so the bulk runs as
    // wide XORs; 48 is a multiple of the key's length, so the phase after
    // each block is the phase before it.
    uint8_t wide[48];
    for (uint8_t& b : wide) b = step();
    while (left >= sizeof wide) {
      for (size_t i = 0; i < sizeof wide; ++i) p[i] ^= wide[i];
      p += sizeof wide;
      left -= sizeof wide;
    }
  }
  for (size_t i = 0; i < left; ++i) p[i] ^= step();
}

}  // namespace tategaki
