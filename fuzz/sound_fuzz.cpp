// Decodes arbitrary bytes as a sound to the end, as the sound loader would
// when handed a damaged or hostile file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/sound_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto decoder = tategaki::OpenSoundDecoder(std::vector<uint8_t>(data, data + size));
  if (!decoder || decoder->totalFrames == 0 || decoder->totalFrames > (1u << 22)) return 0;
  std::vector<float> out(4096 * static_cast<size_t>(decoder->channels));
  uint64_t total = 0;
  while (total <= decoder->totalFrames) {
    const size_t got = decoder->Read(out.data(), 4096);
    if (got == 0) break;
    total += got;
  }
  return 0;
}
