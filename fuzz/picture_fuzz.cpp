// Decodes arbitrary bytes as a picture, through every decoder, as the
// picture loader would when handed a damaged or hostile file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/draw/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)tategaki::DecodePicture(bytes);
  // Each decoder on its own too: DecodePicture stops at the first success.
  (void)tategaki::DecodePng(bytes);
  (void)tategaki::DecodeJpeg(bytes);
  (void)tategaki::DecodeTga(bytes);
  (void)tategaki::DecodeDds(bytes);
  (void)tategaki::DecodeTiff(bytes);
  return 0;
}
