// The 12-byte key that scrambles an archive. The scrambling hides nothing of
// value: it is part of the archive layout, so the archiver and the reader
// must agree on every constant here, and changing one makes every archive
// written before unreadable.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tategaki {

using ArchiveKey = std::array<uint8_t, 12>;

// Every byte of the key starts as this value when no key string is set,
// which is how the engine reads its archives.
inline constexpr uint8_t kArchiveKeyFill = 0xAA;
// An archive that does not open with the built key is tried once more with
// twelve bytes of this value, without the per-byte transform. Zero means an
// archive written without any scrambling opens too.
inline constexpr uint8_t kArchiveFallbackKeyByte = 0x00;

// The key built from a key string (empty: no key string): the first 12
// bytes, a short string repeated, then the fixed per-byte transform.
ArchiveKey BuildArchiveKey(std::string_view keyString = {});
ArchiveKey FallbackArchiveKey();

// XORs byte i of `bytes` with key[(keyPosition + i) mod 12]. Scrambling and
// unscrambling are the same operation.
void Scramble(std::span<uint8_t> bytes, const ArchiveKey& key, uint64_t keyPosition);

}  // namespace tategaki
