// The decoders behind OpenSoundDecoder, one for each kind of file. Each
// returns nullptr, with the reason in `why`, when the content is not of its
// kind or cannot be decoded; the source is then dropped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/byte_source.h"
#include "platform/sound/sound_decode.h"

namespace tategaki {

// RIFF WAVE: PCM and float by our own reader, MPEG audio in the data chunk
// through libmpg123, every other codec through libsndfile.
std::unique_ptr<SoundDecoder> OpenWaveDecoder(std::unique_ptr<ByteSource> source, std::string& why);
// A WAVE with a compressed codec (ADPCM, A-law, µ-law, GSM 6.10, ...).
std::unique_ptr<SoundDecoder> OpenCodecWaveDecoder(std::unique_ptr<ByteSource> source, std::string& why);
std::unique_ptr<SoundDecoder> OpenOggDecoder(std::unique_ptr<ByteSource> source, std::string& why);
// MPEG audio (MP3), from its first frame or an ID3 tag.
std::unique_ptr<SoundDecoder> OpenMp3Decoder(std::unique_ptr<ByteSource> source, std::string& why);

// Sequential reads and seeks over a byte source, for the codec libraries'
// callbacks.
struct SourceCursor {
  std::unique_ptr<ByteSource> source;
  uint64_t position = 0;

  size_t Read(void* out, size_t n) {
    n = static_cast<size_t>(std::min<uint64_t>(n, source->Size() - std::min(position, source->Size())));
    if (n == 0 || !source->ReadAt(position, {static_cast<uint8_t*>(out), n})) return 0;
    position += n;
    return n;
  }
  int64_t Seek(int64_t offset, int whence) {
    const int64_t size = static_cast<int64_t>(source->Size());
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(position) : size;
    if (offset > size || offset < -size) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > size) return -1;
    position = static_cast<uint64_t>(target);
    return target;
  }
};

// The first bytes of a source, for recognising its content.
inline std::vector<uint8_t> Head(ByteSource& source, size_t n) {
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(n, source.Size())));
  if (!source.ReadAt(0, head)) head.clear();
  return head;
}

}  // namespace tategaki
