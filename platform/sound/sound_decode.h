// Sound files decoded from bytes, recognised by content: RIFF WAVE (our
// own reader for PCM 8/16/24/32-bit and IEEE float, libmpg123 for MPEG
// audio inside, libsndfile for the compressed codecs), Ogg Vorbis
// (libvorbisfile) and MP3 (libmpg123). A decoder hands out interleaved
// float frames a piece at a time, so long sounds can be decoded ahead of
// playing instead of all at load.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files/byte_source.h"

namespace tategaki {

class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;
  int rate = 0;
  int channels = 0;            // 1 or 2
  uint64_t totalFrames = 0;    // known before decoding starts
  // Decodes up to `frames` frames into `out` (channels floats a frame);
  // returns how many, 0 at the end or on damaged data.
  virtual size_t Read(float* out, size_t frames) = 0;
};

// A decoder for the sound in `source` (which it keeps and reads as it
// decodes, so a long file is never read whole up front), or nullptr when
// the content is no sound it reads, with the reason in `why`.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(std::unique_ptr<ByteSource> source, std::string* why = nullptr);
std::unique_ptr<SoundDecoder> OpenSoundDecoder(std::vector<uint8_t> bytes, std::string* why = nullptr);

// The longest sound accepted: an hour at 192 kHz; longer claims are damage.
inline constexpr uint64_t kMaxSoundFrames = 192000ull * 3600;

// A 16-bit PCM RIFF WAVE file of interleaved samples, for captures and tests.
std::vector<uint8_t> EncodeWav16(std::span<const int16_t> samples, int rate, int channels);
// An Ogg Vorbis file (quality -0.1 ... 1.0), for the demo generator; empty
// on failure.
std::vector<uint8_t> EncodeOgg(std::span<const int16_t> samples, int rate, int channels, float quality);

}  // namespace tategaki
