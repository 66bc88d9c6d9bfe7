// Decodes arbitrary bytes as a PackedBlock whose table says the first four
// bytes' worth of output (capped, as the reader's size checks would).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/files/lz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint64_t expected = (data[0] | data[1] << 8 | uint64_t{data[2]} << 16) & 0xFFFFF;
  (void)tategaki::DecodePackedBlock(std::span(data + 3, size - 3), expected);
  return 0;
}
