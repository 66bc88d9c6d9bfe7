// RIFF WAVE: the "fmt " and "data" chunks, any others skipped, odd sizes
// padded to even. PCM and float samples are read from the source as they
// are decoded; MPEG audio inside WAVE is its data chunk handed to the MP3
// decoder; any other codec goes to libsndfile, as Windows hands such files
// to its audio compression manager.
#include <cstring>

#include "platform/files/byte_reader.h"
#include "platform/sound/sound_decoders.h"

namespace tategaki {
namespace {

constexpr uint16_t kPcm = 1, kFloat = 3, kMpeg = 0x50, kMpegLayer3 = 0x55, kExtensible = 0xFFFE;

struct WaveFormat {
  uint32_t format = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0;
  uint64_t dataOffset = 0, dataSize = 0;
};

// The format chunk and where the data chunk lies; false when the file is
// no WAVE or has no data after its format.
bool ReadWaveFormat(ByteSource& source, WaveFormat& wave) {
  const uint64_t fileSize = source.Size();
  const std::vector<uint8_t> head = Head(source, 12);
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  bool haveFormat = false;
  uint8_t chunk[8];
  for (uint64_t at = 12; at + 8 <= fileSize && source.ReadAt(at, chunk);) {
    const ByteReader header({chunk, 8});
    const uint32_t size = header.U32(4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      uint8_t fields[26] = {};
      if (!source.ReadAt(body, {fields, std::min<size_t>(size, sizeof fields)})) return false;
      const ByteReader in({fields, sizeof fields});
      wave.format = in.U16(0);
      wave.channels = in.U16(2);
      wave.rate = in.U32(4);
      wave.blockAlign = in.U16(12);
      wave.bits = in.U16(14);
      if (wave.format == kExtensible && size >= 26) wave.format = in.U16(24);  // the sub-format
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
      wave.dataOffset = body;
      // A data chunk longer than the file (a truncated file) plays what is there.
      wave.dataSize = std::min<uint64_t>(size, fileSize - body);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

class PcmWaveDecoder final : public SoundDecoder {
 public:
  PcmWaveDecoder(std::unique_ptr<ByteSource> source, const WaveFormat& wave)
      : source_(std::move(source)), position_(wave.dataOffset), floating_(wave.format == kFloat),
        bits_(static_cast<int>(wave.bits)) {
    rate = static_cast<int>(wave.rate);
    channels = static_cast<int>(wave.channels);
    totalFrames = std::min(wave.dataSize / wave.blockAlign, kMaxSoundFrames);
  }

  size_t Read(float* out, size_t frames) override {
    const size_t sampleBytes = static_cast<size_t>(bits_) / 8;
    const size_t frameBytes = sampleBytes * channels;
    frames = static_cast<size_t>(std::min<uint64_t>(frames, totalFrames - done_));
    raw_.resize(frames * frameBytes);
    if (frames == 0 || !source_->ReadAt(position_ + done_ * frameBytes, raw_)) return 0;
    const uint8_t* p = raw_.data();
    for (size_t i = 0; i < frames * channels; ++i, p += sampleBytes) {
      float v;
      if (floating_) {
        if (bits_ == 32) {
          std::memcpy(&v, p, 4);
        } else {
          double d;
          std::memcpy(&d, p, 8);
          v = static_cast<float>(d);
        }
        if (!(v == v)) v = 0;  // NaN from a damaged file plays as silence
      } else if (bits_ == 8) {
        v = (p[0] - 128) / 128.0f;
      } else if (bits_ == 16) {
        v = static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0f;
      } else if (bits_ == 24) {
        v = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(p[0] << 8 | p[1] << 16 | p[2] << 24)) >> 8) / 8388608.0f;
      } else {
        v = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                                    static_cast<uint32_t>(p[3]) << 24)) / 2147483648.0f;
      }
      out[i] = v;
    }
    done_ += frames;
    return frames;
  }

 private:
  std::unique_ptr<ByteSource> source_;
  std::vector<uint8_t> raw_;
  uint64_t position_ = 0;
  uint64_t done_ = 0;
  bool floating_ = false;
  int bits_ = 16;
};

}  // namespace

std::unique_ptr<SoundDecoder> OpenWaveDecoder(std::unique_ptr<ByteSource> source, std::string& why) {
  WaveFormat wave;
  if (!ReadWaveFormat(*source, wave)) {
    why = "a RIFF WAVE file without a format and a data chunk";
    return nullptr;
  }
  if (wave.format == kPcm || wave.format == kFloat) {
    const bool pcm = wave.format == kPcm && (wave.bits == 8 || wave.bits == 16 || wave.bits == 24 || wave.bits == 32);
    const bool floating = wave.format == kFloat && (wave.bits == 32 || wave.bits == 64);
    if ((!pcm && !floating) || wave.channels < 1 || wave.channels > 2 || wave.rate < 1000 ||
        wave.rate > 384000 || wave.blockAlign != wave.channels * wave.bits / 8) {
      why = "a WAVE with " + std::to_string(wave.channels) + " channels of " + std::to_string(wave.bits) +
            "-bit samples at " + std::to_string(wave.rate) + " Hz, which cannot be played";
      return nullptr;
    }
    return std::make_unique<PcmWaveDecoder>(std::move(source), wave);
  }
  if (wave.format == kMpegLayer3 || wave.format == kMpeg) {
    const uint64_t offset = wave.dataOffset, size = wave.dataSize;
    auto decoder = OpenMp3Decoder(std::make_unique<SliceByteSource>(std::move(source), offset, size), why);
    if (!decoder) why = "MPEG audio in WAVE: " + why;
    return decoder;
  }
  return OpenCodecWaveDecoder(std::move(source), why);
}

}  // namespace tategaki
