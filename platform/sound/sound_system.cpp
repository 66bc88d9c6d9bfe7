#include "platform/sound/sound_system.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/files/byte_reader.h"
#include "platform/files/cp932.h"
#include "platform/files/threads_available.h"

namespace tategaki {
namespace {

// Decoded before a load returns; the rest follows on the worker, a piece at
// a time, the sound that needs it soonest first.
constexpr double kDecodedAtLoadSeconds = 0.25;
constexpr uint64_t kDecodeChunkFrames = 8192;
// Short ramps at the start and stop of a buffer, so neither clicks.
constexpr int kRampFrames = 96;  // 2 ms

}  // namespace

int VolumeToHundredthsDb(int v) {
  if (v <= 0) return kSilence;
  const int volume = static_cast<int>(std::trunc(std::log10(v / 255.0) * 50 * 100));
  return std::max(volume, kSilence);
}

float GainOf(int hundredthsDb) {
  if (hundredthsDb <= kSilence) return 0.0f;
  return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

struct SoundSystem::Data {
  int rate = 0, channels = 0;
  uint64_t frames = 0;
  // frames x channels, allocated at load and left unfilled: the decoder
  // writes each frame before `ready` covers it, and zeroing a long sound's
  // buffer first would itself hold the engine for several frames.
  std::unique_ptr<float[]> samples;
  std::atomic<uint64_t> ready{0};       // frames decoded so far
  std::atomic<bool> finished{false};    // no more will come (ready may fall short on damage)
  // Set by the mixer: whether a buffer plays the sound, and the furthest
  // frame its next block reads. The decoder serves the sound with the
  // least decoded ahead of that first.
  std::atomic<bool> playing{false};
  std::atomic<uint64_t> needed{0};
};

struct SoundSystem::Voice {
  bool playing = false;
  bool looping = false;
  double position = 0;  // in source frames
  int rampIn = 0;       // frames of the start ramp left
  int rampOut = 0;      // frames of the stop ramp left, played after a stop
  float gain = 0;       // the gain at the end of the last mixed block
};

struct SoundSystem::Sound {
  std::shared_ptr<Data> data;
  Voice voices[kPlaybackBuffers];
  int last = kPlaybackBuffers - 1;  // the first play takes buffer 0
  int volume = 0;                   // hundredths of a decibel, for every buffer
};

SoundSystem::SoundSystem(FileReader& files, KitLog& log)
    : files_(files),
      log_(log), sounds_(std::make_unique<HandlePool<Sound>>(HandleKind::kSound, kMaxSounds)) {
  if (kThreadsAvailable) worker_ = std::thread([this] { DecodeWorker(); });
}

SoundSystem::~SoundSystem() {
  // The output that pulls from the mixer on its own thread stops first.
  if (stopOutput_) stopOutput_();
  {
    std::lock_guard lock(decodeMutex_);
    stopping_ = true;
  }
  decodeWake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SoundSystem::DecodeWorker() {
  // Decoding ahead yields to the engine's thread: on a single core it must
  // never delay a frame.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  for (;;) {
    {
      std::unique_lock lock(decodeMutex_);
      decodeWake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
    }
    DecodePiece(nullptr);
  }
}

bool SoundSystem::DecodePiece(const Data* only) {
  std::shared_ptr<Data> data;
  SoundDecoder* decoder = nullptr;
  {
    std::lock_guard lock(decodeMutex_);
    // A sound deleted meanwhile is decoded no further.
    std::erase_if(jobs_, [](const DecodeJob& job) { return job.data.use_count() == 1; });
    // The playing sound with the least decoded ahead of where it plays,
    // else the sound decoded least.
    auto urgency = [only](const DecodeJob& job) {
      if (only != nullptr) return std::pair{job.data.get() == only ? 0 : 1, uint64_t{0}};
      const uint64_t ready = job.data->ready.load(), needed = job.data->needed.load();
      return job.data->playing.load() ? std::pair{0, ready > needed ? ready - needed : 0} : std::pair{1, ready};
    };
    const auto next = std::min_element(jobs_.begin(), jobs_.end(), [&](const DecodeJob& a, const DecodeJob& b) {
      return urgency(a) < urgency(b);
    });
    if (next == jobs_.end() || (only != nullptr && next->data.get() != only)) return false;
    data = next->data;
    decoder = next->decoder.get();
  }
  if (const auto slow = slowDecoding_.load(); slow.count() > 0) std::this_thread::sleep_for(slow);
  // Only one thread decodes (the worker, or the mixer's where there is
  // none): it alone writes past `ready` and removes jobs.
  const uint64_t ready = data->ready.load();
  const size_t want = static_cast<size_t>(std::min(kDecodeChunkFrames, data->frames - ready));
  const size_t got = want == 0 ? 0 : decoder->Read(data->samples.get() + ready * data->channels, want);
  {
    std::lock_guard lock(decodeMutex_);
    data->ready.store(ready + got);
    if (got == 0 || ready + got >= data->frames) {
      data->finished.store(true);
      std::erase_if(jobs_, [&](const DecodeJob& job) { return job.data == data; });
    }
  }
  decodeProgress_.notify_all();
  return true;
}

uint64_t SoundSystem::WaitForFrames(Data& data, uint64_t frame) {
  uint64_t ready = data.ready.load();
  if (frame < ready || data.finished.load()) return ready;
  if (!kThreadsAvailable) {
    // No decoder thread: the mixer decodes what it needs itself.
    while (data.ready.load() <= frame && !data.finished.load() && DecodePiece(&data)) {
    }
    return data.ready.load();
  }
  std::unique_lock lock(decodeMutex_);
  decodeProgress_.wait(lock, [&] { return data.ready.load() > frame || data.finished.load(); });
  return data.ready.load();
}

namespace {

// A sound file read through the file-read layer (loose or in an archive)
// as the decoder needs it.
class FileReaderSource final : public ByteSource {
 public:
  FileReaderSource(FileReader& files, int handle)
      : files_(files), handle_(handle), size_(static_cast<uint64_t>(std::max<int64_t>(files.Size(handle), 0))) {}
  ~FileReaderSource() override { files_.Close(handle_); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    return files_.ReadAt(handle_, offset, out.data(), static_cast<int64_t>(out.size())) ==
           static_cast<int64_t>(out.size());
  }

 private:
  FileReader& files_;
  int handle_;
  uint64_t size_;
};

// The whole of `source` in memory; nullptr when it cannot be read or held.
std::unique_ptr<ByteSource> ReadIntoMemory(ByteSource& source) {
  if (!FitsInMemory(source.Size())) return nullptr;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(source.Size()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!source.ReadAt(0, bytes)) return nullptr;
  return std::make_unique<MemoryByteSource>(std::move(bytes));
}

}  // namespace

int SoundSystem::Load(std::string_view path) {
  // A file that could not be decoded is not tried again: a damaged Ogg
  // stream costs libvorbisfile memory it never gives back on each try.
  if (files_.Failures().Reported(DecodeFailures::Kind::kSound, path)) return -1;
  {
    // A sound being prepared on another thread is ready sooner than a
    // second decoder would be.
    std::unique_lock lock(preparedMutex_);
    preparedChanged_.wait(lock, [&] { return preparing_ != path; });
    if (auto found = prepared_.find(std::string(path)); found != prepared_.end()) {
      Opening opening = std::move(found->second);
      prepared_.erase(found);
      lock.unlock();
      auto job = FinishOpening(std::move(opening));
      return job ? AddSound(std::move(*job)) : -1;
    }
  }
  const int handle = files_.Open(path);
  if (handle <= 0) return -1;
  std::string why;
  std::unique_ptr<ByteSource> source = std::make_unique<FileReaderSource>(files_, handle);
  // Without a decoder thread the mixer decodes in the audio callback, where
  // a browser page cannot wait for the bytes of a file the reader chose:
  // there the file is read whole now.
  if (!kThreadsAvailable) source = ReadIntoMemory(*source);
  if (!source) why = "cannot be read";
  auto decoder = source ? OpenSoundDecoder(std::move(source), &why) : nullptr;
  if (decoder && decoder->totalFrames == 0) why = "a sound with no samples";
  if (!decoder || decoder->totalFrames == 0) {
    if (files_.Failures().Report(DecodeFailures::Kind::kSound, path)) log_.Line("sound not loaded: " + Cp932ToUtf8(path) + ": " + why);
    return -1;
  }
  auto job = FinishOpening(StartOpening(std::move(decoder)));
  if (!job) return -1;
  return AddSound(std::move(*job));
}

SoundSystem::Opening SoundSystem::StartOpening(std::unique_ptr<SoundDecoder> decoder) {
  Opening opening;
  opening.wanted = std::min<uint64_t>(decoder->totalFrames, static_cast<uint64_t>(decoder->rate * kDecodedAtLoadSeconds));
  try {
    opening.start.resize(static_cast<size_t>(opening.wanted) * decoder->channels);
  } catch (const std::bad_alloc&) {
    return {};
  }
  opening.got = decoder->Read(opening.start.data(), static_cast<size_t>(opening.wanted));
  opening.decoder = std::move(decoder);
  return opening;
}

std::optional<SoundSystem::DecodeJob> SoundSystem::FinishOpening(Opening opening) {
  if (!opening.decoder || opening.got == 0) return std::nullopt;
  std::unique_ptr<SoundDecoder> decoder = std::move(opening.decoder);
  auto data = std::make_shared<Data>();
  data->rate = decoder->rate;
  data->channels = decoder->channels;
  data->frames = decoder->totalFrames;
  data->samples.reset(new (std::nothrow) float[static_cast<size_t>(data->frames) * data->channels]);
  if (!data->samples) return std::nullopt;
  std::copy_n(opening.start.data(), opening.got * static_cast<size_t>(data->channels), data->samples.get());
  data->ready.store(opening.got);
  if (opening.got < opening.wanted || opening.got == data->frames) {
    data->finished.store(true);
    decoder.reset();
  }
  return DecodeJob{std::move(data), std::move(decoder)};
}

int SoundSystem::AddSound(DecodeJob job) {
  auto sound = std::make_unique<Sound>();
  sound->data = job.data;
  if (job.decoder) {
    {
      std::lock_guard lock(decodeMutex_);
      jobs_.push_back(std::move(job));
    }
    decodeWake_.notify_one();
  }
  std::lock_guard lock(mutex_);
  return sounds_->Add(std::move(sound));
}

void SoundSystem::Prepare(const std::string& path, std::vector<uint8_t> bytes) {
  if (files_.Failures().Failed(DecodeFailures::Kind::kSound, path)) return;
  {
    std::lock_guard lock(preparedMutex_);
    if (prepared_.contains(path) || prepared_.size() >= kMaxPrepared) return;
    preparing_ = path;
  }
  // A load of this path waits while it is under way; it must hear the end
  // of it however the work ends.
  struct Done {
    SoundSystem& system;
    Opening opening;
    ~Done() {
      {
        std::lock_guard lock(system.preparedMutex_);
        if (opening.decoder && opening.got > 0) system.prepared_.try_emplace(system.preparing_, std::move(opening));
        system.preparing_.clear();
      }
      system.preparedChanged_.notify_all();
    }
  } done{*this, {}};
  // Only the start is decoded here; the whole sound's buffer is made by
  // the load, on the engine's thread, as without this.
  auto decoder = OpenSoundDecoder(std::move(bytes));
  if (decoder && decoder->totalFrames > 0) {
    done.opening = StartOpening(std::move(decoder));
  } else {
    files_.Failures().NoteAhead(DecodeFailures::Kind::kSound, path);  // the load says why
  }
}

void SoundSystem::KeepPreparedOnly(const std::vector<std::string>& paths) {
  std::lock_guard lock(preparedMutex_);
  std::erase_if(prepared_, [&paths](const auto& item) {
    return std::find(paths.begin(), paths.end(), item.first) == paths.end();
  });
}

int SoundSystem::Play(int handle, int playType, bool fromStart) {
  Voice* voice;
  {
    std::lock_guard lock(mutex_);
    Sound* sound = sounds_->Get(handle);
    if (sound == nullptr) return -1;
    // The next buffer in turn; a fourth play takes the first again.
    sound->last = (sound->last + 1) % kPlaybackBuffers;
    voice = &sound->voices[sound->last];
    if (voice->playing && !fromStart) return 0;
    if (fromStart) voice->position = 0;
    voice->playing = true;
    voice->looping = playType == 3;  // only the exact value 3 loops
    voice->rampIn = kRampFrames;
    voice->rampOut = 0;
    voice->gain = GainOf(sound->volume);
    sound->data->needed.store(static_cast<uint64_t>(voice->position));
    sound->data->playing.store(true);
  }
  if (playType != 0) return 0;
  // Play type 0 waits for the end, keeping the window alive; closing the
  // window ends the wait (the sound plays on), and the engine then ends as
  // for any close.
  for (;;) {
    if (pump_ == nullptr || pump_->PumpMessages() == -1 || pump_->CloseRequested()) return 0;
    if (IsPlaying(handle) != 1) return 0;
    pump_->SleepMs(1);
  }
}

int SoundSystem::Stop(int handle) {
  std::lock_guard lock(mutex_);
  Sound* sound = sounds_->Get(handle);
  if (sound == nullptr) return -1;
  for (Voice& voice : sound->voices) {
    if (!voice.playing) continue;
    voice.playing = false;  // the position stays where it was
    voice.rampOut = kRampFrames;
  }
  return 0;
}

int SoundSystem::SetVolume(int volume, int handle) {
  std::lock_guard lock(mutex_);
  Sound* sound = sounds_->Get(handle);
  if (sound == nullptr) return -1;
  sound->volume = VolumeToHundredthsDb(volume);
  return 0;
}

int SoundSystem::VolumeOf(int handle) {
  std::lock_guard lock(mutex_);
  Sound* sound = sounds_->Get(handle);
  return sound == nullptr ? 1 : sound->volume;
}

int SoundSystem::Delete(int handle) {
  std::lock_guard lock(mutex_);
  return sounds_->Remove(handle) ? 0 : -1;
}

int SoundSystem::IsPlaying(int handle) {
  std::lock_guard lock(mutex_);
  Sound* sound = sounds_->Get(handle);
  if (sound == nullptr) return -1;
  for (const Voice& voice : sound->voices) {
    if (voice.playing) return 1;
  }
  return 0;
}

double SoundSystem::PositionOf(int handle, int buffer) {
  std::lock_guard lock(mutex_);
  Sound* sound = sounds_->Get(handle);
  if (sound == nullptr || buffer < 0 || buffer >= kPlaybackBuffers) return -1;
  return sound->voices[buffer].position;
}

namespace {

// The furthest source frame a buffer reads in a block of `frames` output
// frames (the cubic reads two past its position); a loop about to wrap,
// or at its start (which reads the frame before, its last), reads its end.
uint64_t FurthestFrame(double position, double step, size_t frames, uint64_t length, bool looping) {
  const auto last = static_cast<uint64_t>(std::floor(position + step * static_cast<double>(frames))) + 2;
  if (last >= length || (looping && position < 1)) return length - 1;
  return last;
}

}  // namespace

void SoundSystem::Mix(float* out, size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  if (frames == 0) return;
  if (waitForDecoder_) {
    // Wait, outside the lock the engine's calls take, until every frame
    // this block reads is decoded: the mixed output is then the same on
    // every run, however fast the decoder happens to be.
    std::vector<std::pair<std::shared_ptr<Data>, uint64_t>> needs;
    {
      std::lock_guard lock(mutex_);
      sounds_->ForEach([&](Sound& sound) {
        const double step = static_cast<double>(sound.data->rate) / kMixRate;
        for (const Voice& voice : sound.voices) {
          if (!voice.playing && voice.rampOut == 0) continue;
          needs.emplace_back(sound.data, FurthestFrame(voice.position, step, frames, sound.data->frames, voice.looping));
        }
      });
    }
    for (const auto& [data, frame] : needs) WaitForFrames(*data, frame);
  }
  std::lock_guard lock(mutex_);
  sounds_->ForEach([&](Sound& sound) {
    Data& data = *sound.data;
    const float target = GainOf(sound.volume);
    const double step = static_cast<double>(data.rate) / kMixRate;
    // Frames not decoded yet (a real-time output never waits for them) play
    // as silence.
    const uint64_t ready = data.ready.load();
    bool playing = false;
    uint64_t needed = 0;
    for (Voice& voice : sound.voices) {
      if (!voice.playing && voice.rampOut == 0) continue;
      const uint64_t length = data.frames;
      // A sample of the source, 0 outside it unless the buffer loops.
      auto sampleAt = [&](int64_t index, int channel) -> float {
        if (voice.looping) {
          index %= static_cast<int64_t>(length);
          if (index < 0) index += static_cast<int64_t>(length);
        } else if (index < 0 || static_cast<uint64_t>(index) >= length) {
          return 0.0f;
        }
        if (static_cast<uint64_t>(index) >= ready) return 0.0f;
        return data.samples[static_cast<size_t>(index) * data.channels + std::min(channel, data.channels - 1)];
      };
      const float startGain = voice.gain;
      for (size_t i = 0; i < frames; ++i) {
        // The gain moves to the new volume across the block: no zipper.
        float gain = startGain + (target - startGain) * static_cast<float>(i + 1) / static_cast<float>(frames);
        if (voice.rampIn > 0) gain *= 1.0f - static_cast<float>(voice.rampIn--) / kRampFrames;
        if (!voice.playing) {
          if (voice.rampOut == 0) break;
          gain *= static_cast<float>(voice.rampOut--) / kRampFrames;
        }
        // Four-point cubic (Catmull-Rom) interpolation between source frames.
        const double whole = std::floor(voice.position);
        const auto index = static_cast<int64_t>(whole);
        const float t = static_cast<float>(voice.position - whole);
        for (int channel = 0; channel < 2; ++channel) {
          const float p0 = sampleAt(index - 1, channel), p1 = sampleAt(index, channel),
                      p2 = sampleAt(index + 1, channel), p3 = sampleAt(index + 2, channel);
          const float value =
              p1 + 0.5f * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
          out[2 * i + channel] += value * gain;
        }
        if (!voice.playing) continue;  // the stop ramp replays the same place fading out
        voice.position += step;
        if (voice.position >= static_cast<double>(length)) {
          if (voice.looping) {
            voice.position -= static_cast<double>(length);
          } else {
            // Played to the end. Data cut short by damage ends where it ends.
            voice.playing = false;
            voice.position = static_cast<double>(length);
          }
        } else if (data.finished.load() && voice.position >= static_cast<double>(data.ready.load())) {
          voice.playing = voice.looping;
          if (voice.looping) voice.position = 0;
        }
      }
      voice.gain = target;
      if (voice.playing) {
        playing = true;
        needed = std::max(needed, FurthestFrame(voice.position, step, frames, length, voice.looping));
      }
    }
    data.needed.store(needed);
    data.playing.store(playing);
  });
}

SoundSystem::SampleMemory SoundSystem::Samples() {
  SampleMemory memory;
  {
    std::lock_guard lock(mutex_);
    std::vector<const Data*> counted;
    sounds_->ForEach([&](const Sound& sound) {
      const Data* data = sound.data.get();
      if (data == nullptr || std::find(counted.begin(), counted.end(), data) != counted.end()) return;
      counted.push_back(data);
      const size_t frameBytes = static_cast<size_t>(data->channels) * sizeof(float);
      memory.decoded += data->ready.load() * frameBytes;
      memory.reserved += data->frames * frameBytes;
    });
  }
  std::lock_guard lock(preparedMutex_);
  for (const auto& [path, opening] : prepared_) memory.openedAhead += opening.start.capacity() * sizeof(float);
  return memory;
}

}  // namespace tategaki
