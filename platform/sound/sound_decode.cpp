#include "platform/sound/sound_decode.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "platform/files/byte_reader.h"

namespace tategaki {
namespace {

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
std::vector<uint8_t> Head(ByteSource& source, size_t n) {
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(n, source.Size())));
  if (!source.ReadAt(0, head)) head.clear();
  return head;
}

// RIFF WAVE: the "fmt " and "data" chunks, any others skipped, odd sizes
// padded to even. The samples are read from the source as they are decoded.
class WavDecoder final : public SoundDecoder {
 public:
  static std::unique_ptr<WavDecoder> Open(std::unique_ptr<ByteSource> source) {
    const uint64_t fileSize = source->Size();
    const std::vector<uint8_t> head = Head(*source, 12);
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0) {
      return nullptr;
    }
    uint64_t at = 12;
    uint32_t format = 0, bits = 0, channels = 0, rate = 0, blockAlign = 0;
    bool haveFormat = false;
    uint8_t chunk[8];
    while (at + 8 <= fileSize && source->ReadAt(at, chunk)) {
      const ByteReader header({chunk, 8});
      const uint32_t size = header.U32(4);
      const uint64_t body = at + 8;
      if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
        uint8_t fields[26] = {};
        if (!source->ReadAt(body, {fields, std::min<size_t>(size, sizeof fields)})) return nullptr;
        const ByteReader in({fields, sizeof fields});
        format = in.U16(0);
        channels = in.U16(2);
        rate = in.U32(4);
        blockAlign = in.U16(12);
        bits = in.U16(14);
        if (format == 0xFFFE && size >= 26) format = in.U16(24);  // extensible: the sub-format
        haveFormat = true;
      } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
        const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        const bool floating = format == 3 && (bits == 32 || bits == 64);
        if ((!pcm && !floating) || channels < 1 || channels > 2 || rate < 1000 || rate > 384000 ||
            blockAlign != channels * bits / 8) {
          return nullptr;
        }
        // A data chunk longer than the file (a truncated file) plays what is there.
        const uint64_t available = std::min<uint64_t>(size, fileSize - body);
        auto decoder = std::unique_ptr<WavDecoder>(new WavDecoder());
        decoder->rate = static_cast<int>(rate);
        decoder->channels = static_cast<int>(channels);
        decoder->totalFrames = std::min(available / blockAlign, kMaxSoundFrames);
        decoder->floating_ = floating;
        decoder->bits_ = static_cast<int>(bits);
        decoder->position_ = body;
        decoder->source_ = std::move(source);
        return decoder;
      }
      at = body + size + (size & 1);
    }
    return nullptr;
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
  WavDecoder() = default;
  std::unique_ptr<ByteSource> source_;
  std::vector<uint8_t> raw_;
  uint64_t position_ = 0;
  uint64_t done_ = 0;
  bool floating_ = false;
  int bits_ = 16;
};

// Ogg Vorbis through libvorbisfile, reading from memory.
class OggDecoder final : public SoundDecoder {
 public:
  static std::unique_ptr<OggDecoder> Open(std::unique_ptr<ByteSource> source) {
    const std::vector<uint8_t> head = Head(*source, 4);
    if (head.size() < 4 || std::memcmp(head.data(), "OggS", 4) != 0) return nullptr;
    auto decoder = std::unique_ptr<OggDecoder>(new OggDecoder());
    decoder->cursor_.source = std::move(source);
    const ov_callbacks callbacks = {ReadBytes, SeekBytes, nullptr, TellBytes};
    if (ov_open_callbacks(decoder.get(), &decoder->file_, nullptr, 0, callbacks) != 0) return nullptr;
    decoder->open_ = true;
    const vorbis_info* info = ov_info(&decoder->file_, -1);
    const ogg_int64_t total = ov_pcm_total(&decoder->file_, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1000 ||
        info->rate > 384000 || total < 0 || static_cast<uint64_t>(total) > kMaxSoundFrames) {
      return nullptr;
    }
    decoder->rate = static_cast<int>(info->rate);
    decoder->channels = info->channels;
    decoder->totalFrames = static_cast<uint64_t>(total);
    return decoder;
  }
  ~OggDecoder() override {
    if (open_) ov_clear(&file_);
  }

  size_t Read(float* out, size_t frames) override {
    size_t done = 0;
    while (done < frames) {
      float** pcm = nullptr;
      int section = 0;
      const long got = ov_read_float(&file_, &pcm, static_cast<int>(std::min<size_t>(frames - done, 4096)), &section);
      if (got <= 0) break;  // the end, or damage: what was decoded stays
      const vorbis_info* info = ov_info(&file_, section);
      if (info == nullptr || info->channels != channels) break;
      for (long f = 0; f < got; ++f) {
        for (int c = 0; c < channels; ++c) out[(done + f) * channels + c] = pcm[c][f];
      }
      done += static_cast<size_t>(got);
    }
    return done;
  }

 private:
  OggDecoder() = default;
  static size_t ReadBytes(void* out, size_t size, size_t count, void* source) {
    if (size == 0) return 0;
    return static_cast<OggDecoder*>(source)->cursor_.Read(out, size * count) / size;
  }
  static int SeekBytes(void* source, ogg_int64_t offset, int whence) {
    return static_cast<OggDecoder*>(source)->cursor_.Seek(offset, whence) < 0 ? -1 : 0;
  }
  static long TellBytes(void* source) { return static_cast<long>(static_cast<OggDecoder*>(source)->cursor_.position); }

  SourceCursor cursor_;
  OggVorbis_File file_{};
  bool open_ = false;
};

// MP3 through libmpg123, reading from memory; ID3 tags are skipped by it.
class Mp3Decoder final : public SoundDecoder {
 public:
  static std::unique_ptr<Mp3Decoder> Open(std::unique_ptr<ByteSource> source) {
    // Only a file that starts like an MP3 is taken for one: the decoder
    // would otherwise hunt through any bytes for something like a frame.
    const std::vector<uint8_t> head = Head(*source, 10);
    const bool id3 = head.size() >= 10 && std::memcmp(head.data(), "ID3", 3) == 0;
    const bool frame = head.size() >= 4 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
    if (!id3 && !frame) return nullptr;
    auto decoder = std::unique_ptr<Mp3Decoder>(new Mp3Decoder());
    decoder->cursor_.source = std::move(source);
    mpg123_handle* handle = decoder->handle_ = mpg123_new(nullptr, nullptr);
    if (handle == nullptr) return nullptr;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
    mpg123_format_none(handle);
    for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
      mpg123_format(handle, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    if (mpg123_replace_reader_handle(handle, ReadBytes, SeekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, decoder.get()) != MPG123_OK) {
      return nullptr;
    }
    long r = 0;
    int c = 0, encoding = 0;
    if (mpg123_getformat(handle, &r, &c, &encoding) != MPG123_OK || c < 1 || c > 2 || r < 1000) {
      return nullptr;
    }
    // The exact length, by reading every frame header once.
    if (mpg123_scan(handle) != MPG123_OK) return nullptr;
    const off_t length = mpg123_length(handle);
    if (length <= 0 || static_cast<uint64_t>(length) > kMaxSoundFrames) return nullptr;
    decoder->rate = static_cast<int>(r);
    decoder->channels = c;
    decoder->totalFrames = static_cast<uint64_t>(length);
    return decoder;
  }
  ~Mp3Decoder() override {
    if (handle_ != nullptr) mpg123_delete(handle_);
  }

  size_t Read(float* out, size_t frames) override {
    size_t done = 0;
    while (done < frames) {
      size_t got = 0;
      const int status = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out + done * channels),
                                     (frames - done) * channels * sizeof(float), &got);
      done += got / (channels * sizeof(float));
      if (status == MPG123_NEW_FORMAT) {
        long r = 0;
        int c = 0, e = 0;
        mpg123_getformat(handle_, &r, &c, &e);
        if (c != channels || r != rate) break;  // a format change mid-stream ends the sound
        continue;
      }
      if (status != MPG123_OK || got == 0) break;
    }
    return done;
  }

 private:
  Mp3Decoder() = default;
  static mpg123_ssize_t ReadBytes(void* source, void* out, size_t count) {
    return static_cast<mpg123_ssize_t>(static_cast<Mp3Decoder*>(source)->cursor_.Read(out, count));
  }
  static off_t SeekBytes(void* source, off_t offset, int whence) {
    return static_cast<off_t>(static_cast<Mp3Decoder*>(source)->cursor_.Seek(offset, whence));
  }

  SourceCursor cursor_;
  mpg123_handle* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<SoundDecoder> OpenSoundDecoder(std::unique_ptr<ByteSource> source) {
  if (!source) return nullptr;
  const std::vector<uint8_t> head = Head(*source, 4);
  if (head.size() == 4 && std::memcmp(head.data(), "RIFF", 4) == 0) return WavDecoder::Open(std::move(source));
  if (head.size() == 4 && std::memcmp(head.data(), "OggS", 4) == 0) return OggDecoder::Open(std::move(source));
  return Mp3Decoder::Open(std::move(source));
}

std::unique_ptr<SoundDecoder> OpenSoundDecoder(std::vector<uint8_t> bytes) {
  return OpenSoundDecoder(std::make_unique<MemoryByteSource>(std::move(bytes)));
}

std::vector<uint8_t> EncodeWav16(std::span<const int16_t> samples, int rate, int channels) {
  std::vector<uint8_t> out;
  auto put16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put32(36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);  // PCM
  put16(static_cast<uint32_t>(channels));
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * channels * 2));
  put16(static_cast<uint32_t>(channels * 2));
  put16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(dataBytes);
  for (int16_t s : samples) put16(static_cast<uint16_t>(s));
  return out;
}

}  // namespace tategaki
