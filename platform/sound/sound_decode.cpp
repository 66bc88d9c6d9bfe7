/*
 * Picks a decoder by the first bytes of a sound, supplies those for Ogg Vorbis and MP3, and writes
 * 16-bit samples out as a WAVE file in memory. Each decoder here owns its source through a cursor,
 * which the library reads by callbacks that are given the decoder's address. Opening checks the
 * channels, rate and length and fills in those fields before the decoder is handed out. Read then
 * gives interleaved floats, and fewer frames than asked for mean that the sound ends there.
 */
#include "platform/sound/sound_decode.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "platform/sound/sound_decoders.h"

namespace tategaki {
namespace {

// Ogg Vorbis through libvorbisfile, reading from memory.
class OggDecoder final : public SoundDecoder {
 public:
  static std::unique_ptr<OggDecoder> Open(std::unique_ptr<ByteSource> source, std::string& why) {
    auto decoder = std::unique_ptr<OggDecoder>(new OggDecoder());
    decoder->cursor_.source = std::move(source);
    // In the order read, seek, close, tell. Close is null because cursor_ owns the source and
    // frees it.
    const ov_callbacks callbacks = {ReadBytes, SeekBytes, nullptr, TellBytes};
    if (const int error = ov_open_callbacks(decoder.get(), &decoder->file_, nullptr, 0, callbacks); error != 0) {
      why = "an Ogg stream that is not Vorbis or is damaged (error " + std::to_string(error) + ")";
      return nullptr;
    }
    // Set only now, so that the destructor calls ov_clear only on a file that did open.
    decoder->open_ = true;
    const vorbis_info* info = ov_info(&decoder->file_, -1);
    const ogg_int64_t total = ov_pcm_total(&decoder->file_, -1);
    // A negative total is an error code and must be refused before the cast. A total of zero
    // passes here, unlike in the MP3 opener.
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1000 ||
        info->rate > 384000 || total < 0 || static_cast<uint64_t>(total) > kMaxSoundFrames) {
      why = "an Ogg Vorbis stream whose channels, rate or length cannot be played";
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
      // One call may give less than asked, hence the loop; the cap also keeps the count within an
      // int. `pcm` points to the library's own buffers, one for each channel, so they are copied
      // out before the next call.
      const long got = ov_read_float(&file_, &pcm, static_cast<int>(std::min<size_t>(frames - done, 4096)), &section);
      if (got <= 0) break;  // the end, or damage: what was decoded stays
      // A chained stream may go on with another channel count, which would break the indexing
      // below and overrun what the caller made room for; the sound ends before that block.
      const vorbis_info* info = ov_info(&file_, section);
      if (info == nullptr || info->channels != channels) break;
      for (long f = 0; f < got; ++f) {
        // Interleaves the channels: in stereo with done 100, frame 3 of channel 1 goes to out[103
        // * 2 + 1], which is out[207].
        for (int c = 0; c < channels; ++c) out[(done + f) * channels + c] = pcm[c][f];
      }
      done += static_cast<size_t>(got);
    }
    return done;
  }

 private:
  OggDecoder() = default;
  static size_t ReadBytes(void* out, size_t size, size_t count, void* source) {
    // Works as fread does, returning whole items rather than bytes; a size of zero would divide by
    // zero.
    if (size == 0) return 0;
    return static_cast<OggDecoder*>(source)->cursor_.Read(out, size * count) / size;
  }
  static int SeekBytes(void* source, ogg_int64_t offset, int whence) {
    // The cursor returns the new position, but libvorbisfile wants 0 for success.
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
  static std::unique_ptr<Mp3Decoder> Open(std::unique_ptr<ByteSource> source, std::string& why) {
    // Only a file that starts like an MP3 is taken for one: the decoder
    // would otherwise hunt through any bytes for something like a frame.
    const std::vector<uint8_t> head = Head(*source, 10);
    const bool id3 = head.size() >= 10 && std::memcmp(head.data(), "ID3", 3) == 0;
    // A frame header starts with eleven set bits, 0xFF and the top three of the next byte: FF FB
    // passes, FF 1B does not.
    const bool frame = head.size() >= 4 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
    // Set ahead for the bare failure returns below and cleared on success.
    why = "MPEG audio that cannot be decoded";
    if (!id3 && !frame) {
      why = "not a sound file (RIFF WAVE, Ogg Vorbis or MP3)";
      return nullptr;
    }
    auto decoder = std::unique_ptr<Mp3Decoder>(new Mp3Decoder());
    decoder->cursor_.source = std::move(source);
    mpg123_handle* handle = decoder->handle_ = mpg123_new(nullptr, nullptr);
    if (handle == nullptr) return nullptr;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
    // Formats are cleared first so that only 32-bit float at the listed rates is left; Read counts
    // its bytes by the size of a float.
    mpg123_format_none(handle);
    for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
      mpg123_format(handle, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    // The callbacks must be in place before the handle is opened with the decoder's address as
    // their source.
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
    // Counted in frames, whatever the channels. An error is negative and is refused together with
    // an empty sound.
    const off_t length = mpg123_length(handle);
    if (length <= 0 || static_cast<uint64_t>(length) > kMaxSoundFrames) return nullptr;
    decoder->rate = static_cast<int>(r);
    decoder->channels = c;
    decoder->totalFrames = static_cast<uint64_t>(length);
    why.clear();
    return decoder;
  }
  ~Mp3Decoder() override {
    if (handle_ != nullptr) mpg123_delete(handle_);
  }

  size_t Read(float* out, size_t frames) override {
    size_t done = 0;
    while (done < frames) {
      size_t got = 0;
      // mpg123 counts in bytes: 1000 stereo frames are 1000 * 2 * 4 = 8000. Its output is already
      // interleaved and goes straight into `out`.
      const int status = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out + done * channels),
                                     (frames - done) * channels * sizeof(float), &got);
      // Added before the status is looked at, since the call that reports the end may still have
      // delivered samples.
      done += got / (channels * sizeof(float));
      // A new format may be reported with no bytes; if channels and rate are the same, `continue`
      // keeps the got == 0 test from ending the sound early.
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

std::unique_ptr<SoundDecoder> OpenOggDecoder(std::unique_ptr<ByteSource> source, std::string& why) {
  return OggDecoder::Open(std::move(source), why);
}

std::unique_ptr<SoundDecoder> OpenMp3Decoder(std::unique_ptr<ByteSource> source, std::string& why) {
  return Mp3Decoder::Open(std::move(source), why);
}

std::unique_ptr<SoundDecoder> OpenSoundDecoder(std::unique_ptr<ByteSource> source, std::string* why) {
  // Stays as the reason when the source is null.
  std::string reason = "the file cannot be read";
  std::unique_ptr<SoundDecoder> decoder;
  if (source) {
    const std::vector<uint8_t> head = Head(*source, 4);
    // The source moves into the chosen opener, so a failure there is final and no other decoder is
    // tried. Anything that is neither RIFF nor OggS goes to the MP3 opener, which also words the
    // refusal of unknown files.
    if (head.size() == 4 && std::memcmp(head.data(), "RIFF", 4) == 0) {
      decoder = OpenWaveDecoder(std::move(source), reason);
    } else if (head.size() == 4 && std::memcmp(head.data(), "OggS", 4) == 0) {
      decoder = OpenOggDecoder(std::move(source), reason);
    } else {
      decoder = OpenMp3Decoder(std::move(source), reason);
    }
  }
  if (!decoder && why != nullptr) *why = reason;
  return decoder;
}

std::unique_ptr<SoundDecoder> OpenSoundDecoder(std::vector<uint8_t> bytes, std::string* why) {
  return OpenSoundDecoder(std::make_unique<MemoryByteSource>(std::move(bytes)), why);
}

std::vector<uint8_t> EncodeWav16(std::span<const int16_t> samples, int rate, int channels) {
  std::vector<uint8_t> out;
  // Low byte first, as RIFF wants: 0x1234 is written as 34 12.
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
  // The RIFF size leaves out its own first 8 bytes of the 44-byte header: four samples make 8 data
  // bytes, a size of 44 and 52 bytes in all.
  put32(36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);  // PCM
  put16(static_cast<uint32_t>(channels));
  put32(static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  put32(static_cast<uint32_t>(rate * channels * 2));
  put16(static_cast<uint32_t>(channels * 2));
  put16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(dataBytes);
  // The cast keeps the bits of negative samples: -2 becomes 0xFFFE, written as FE FF.
  for (int16_t s : samples) put16(static_cast<uint16_t>(s));
  return out;
}

}  // namespace tategaki
