// WAVE files whose samples are compressed (MS ADPCM, IMA ADPCM, A-law,
// µ-law, GSM 6.10, ...), decoded by libsndfile as they are read.
#include <sndfile.h>

#include <cstdio>
#include <mutex>

#include "platform/sound/sound_decoders.h"

namespace tategaki {
namespace {

// A failed open leaves its reason in one buffer of the whole library, which
// the next failed open on any thread overwrites: the engine's loads and the
// work ahead open files at once.
std::mutex openMutex;

// libsndfile pulls the file's bytes through the static callbacks, which get this object back as
// their user pointer and work on its cursor_. Samples are decoded only as Read asks for them.
class CodecWaveDecoder final : public SoundDecoder {
 public:
  static std::unique_ptr<SoundDecoder> Open(std::unique_ptr<ByteSource> source, std::string& why) {
    // On the heap before the open, because libsndfile keeps this address for its callbacks as long
    // as file_ is open.
    auto decoder = std::unique_ptr<CodecWaveDecoder>(new CodecWaveDecoder());
    decoder->cursor_.source = std::move(source);
    // In libsndfile's order: length, seek, read, write, tell. Write is null as the file is opened
    // for reading only.
    SF_VIRTUAL_IO io = {Length, Seek, ReadBytes, nullptr, Tell};
    SF_INFO info{};
    {
      // Held over both the open and the fetching of its message. Read needs no lock here, as each
      // decoder has a handle of its own.
      const std::lock_guard lock(openMutex);
      decoder->file_ = sf_open_virtual(&io, SFM_READ, &info, decoder.get());
      if (decoder->file_ == nullptr) {
        why = std::string("a WAVE codec that cannot be decoded (") + sf_strerror(nullptr) + ")";
        return nullptr;
      }
    }
    // libsndfile opens many other containers too; the mask drops the codec bits so that only the
    // kind of file is compared.
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) {
      why = "not a RIFF WAVE file";
      return nullptr;
    }
    // The frame count is signed, so zero and less are refused before the cast, which would make -1
    // a huge number.
    if (info.channels < 1 || info.channels > 2 || info.samplerate < 1000 || info.samplerate > 384000 ||
        info.frames <= 0 || static_cast<uint64_t>(info.frames) > kMaxSoundFrames) {
      why = "a compressed WAVE with " + std::to_string(info.channels) + " channels at " +
            std::to_string(info.samplerate) + " Hz and " + std::to_string(info.frames) +
            " frames, which cannot be played";
      return nullptr;
    }
    decoder->rate = info.samplerate;
    decoder->channels = info.channels;
    decoder->totalFrames = static_cast<uint64_t>(info.frames);
    return decoder;
  }
  ~CodecWaveDecoder() override {
    // Runs before cursor_ is destroyed, so the callbacks still have their source during the close.
    if (file_ != nullptr) sf_close(file_);
  }

  size_t Read(float* out, size_t frames) override {
    const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
    // Counted in frames, so `out` needs room for frames times channels floats. Both the end and an
    // error give 0.
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  CodecWaveDecoder() = default;
  static CodecWaveDecoder& Of(void* self) { return *static_cast<CodecWaveDecoder*>(self); }
  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(Of(self).cursor_.source->Size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    const int64_t at = Of(self).cursor_.Seek(offset, whence);
    return at < 0 ? -1 : at;
  }
  static sf_count_t ReadBytes(void* out, sf_count_t count, void* self) {
    return count <= 0 ? 0 : static_cast<sf_count_t>(Of(self).cursor_.Read(out, static_cast<size_t>(count)));
  }
  static sf_count_t Tell(void* self) { return static_cast<sf_count_t>(Of(self).cursor_.position); }

  SourceCursor cursor_;
  SNDFILE* file_ = nullptr;
};

}  // namespace

std::unique_ptr<SoundDecoder> OpenCodecWaveDecoder(std::unique_ptr<ByteSource> source, std::string& why) {
  return CodecWaveDecoder::Open(std::move(source), why);
}

}  // namespace tategaki
