// The kit's sound: sounds by handle, each with three playback buffers that
// share its decoded data, the play types, the volume law, and the mixer
// that the audio back end pulls from (a real device or the headless
// recorder). Long sounds are decoded ahead on a worker thread while they
// play, a piece at a time, what plays soonest first.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/files/file_reader.h"
#include "platform/files/handle_pool.h"
#include "platform/sound/sound_decode.h"

namespace tategaki {

inline constexpr int kSilence = -10000;  // hundredths of a decibel
inline constexpr int kPlaybackBuffers = 3;
inline constexpr int kMixRate = 48000;
inline constexpr int kMaxSounds = 1 << kHandleSlotBits;

// The volume law: v on 0...255 to hundredths of a decibel,
// trunc(log10(v / 255) * 5000), silence at or below -10000.
int VolumeToHundredthsDb(int v);
// The linear gain of a volume in hundredths of a decibel: 10^(vol / 2000),
// exactly 0 for silence.
float GainOf(int hundredthsDb);

// What a blocking play needs from the window: the message pump and a
// short sleep (virtual in the headless back end).
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  virtual int PumpMessages() = 0;  // 0, or -1 when the program is ending
  virtual void SleepMs(int ms) = 0;
  // The close box was pressed: a play that waits for its end stops waiting.
  virtual bool CloseRequested() { return false; }
};

class SoundSystem {
 public:
  // Sounds that cannot be decoded are named in `log`, once each, and are
  // not tried again.
  SoundSystem(FileReader& files, KitLog& log);
  ~SoundSystem();
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  // How to stop the audio output that pulls from this mixer on another
  // thread; called before the mixer is destroyed.
  void SetOutputStop(std::function<void()> stop) { stopOutput_ = std::move(stop); }

  // The pump that play type 0 waits with.
  void SetPump(MessagePump* pump) { pump_ = pump; }

  // A sound handle, or -1 when the file cannot be read or decoded.
  int Load(std::string_view path);
  // Opens the sound in `bytes` (the file at `path`) and decodes its start,
  // on the caller's thread, ahead of its load: the next Load of `path` takes
  // it as it is (waiting for it when it is under way) and the decoder thread
  // goes on with the rest. The same samples come out either way. A sound
  // that does not decode is noted in the file reader's failures, and left
  // for the load to report; one noted or reported already is not tried.
  void Prepare(const std::string& path, std::vector<uint8_t> bytes);
  // Drops the prepared sounds not named, which the story did not load.
  void KeepPreparedOnly(const std::vector<std::string>& paths);
  static constexpr size_t kMaxPrepared = 4;
  // Play types: 0 plays and waits for the end, 1 plays once, 3 loops.
  int Play(int sound, int playType, bool fromStart);
  int Stop(int sound);
  int SetVolume(int volume, int sound);
  int Delete(int sound);
  // 1 while any of the sound's buffers plays, 0 when none does, -1 for an
  // invalid handle.
  int IsPlaying(int sound);
  int VolumeOf(int sound);  // hundredths of a decibel, or 1 for an invalid handle

  // The mixer: fills `frames` frames of interleaved stereo at kMixRate.
  // It never holds the lock the engine's calls take while it waits for the
  // decoder; with SetWaitForDecoder(false), for an output that must keep
  // real time, it does not wait at all and frames not yet decoded play as
  // silence. Waiting (the default) keeps the output the same on every run.
  void Mix(float* out, size_t frames);
  void SetWaitForDecoder(bool wait) { waitForDecoder_ = wait; }
  // A slow machine for tests and measurements: the decoder sleeps this long
  // before every piece it decodes ahead.
  void SlowDecodingForTests(std::chrono::microseconds perPiece) { slowDecoding_ = perPiece; }

  // The samples decoded so far, of the sounds loaded and of those opened
  // ahead; each sound's buffer is reserved whole and filled as decoded.
  struct SampleMemory {
    size_t decoded = 0, reserved = 0, openedAhead = 0;
  };
  SampleMemory Samples();

  // Play positions, for tests: source frames played by buffer `buffer`.
  double PositionOf(int sound, int buffer);

 private:
  struct Data;
  struct Voice;
  struct Sound;
  // A sound's samples and the decoder that fills the rest of them.
  struct DecodeJob {
    std::shared_ptr<Data> data;
    std::unique_ptr<SoundDecoder> decoder;
  };

  void DecodeWorker();
  // Decodes the next piece of the most urgent sound, or of `only`; false
  // when there is none to decode.
  bool DecodePiece(const Data* only);
  // A sound's first quarter second, decoded before its load needs it.
  struct Opening {
    std::unique_ptr<SoundDecoder> decoder;
    std::vector<float> start;  // `got` frames of `wanted`
    uint64_t wanted = 0;
    size_t got = 0;
  };
  static Opening StartOpening(std::unique_ptr<SoundDecoder> decoder);
  // The sound's whole buffer, its start in place, and the rest to decode.
  static std::optional<DecodeJob> FinishOpening(Opening opening);
  int AddSound(DecodeJob job);
  // Frames of `data` ready to be read at `frame`, waiting for the decoder
  // when it has not got there yet.
  uint64_t WaitForFrames(Data& data, uint64_t frame);

  FileReader& files_;
  KitLog& log_;
  MessagePump* pump_ = nullptr;
  std::function<void()> stopOutput_;
  std::atomic<bool> waitForDecoder_{true};
  std::mutex mutex_;  // sounds and voices, between the engine and the mixer
  std::unique_ptr<HandlePool<Sound>> sounds_;

  std::mutex preparedMutex_;
  std::unordered_map<std::string, Opening> prepared_;  // by path
  std::string preparing_;  // the path being prepared, or ""
  std::condition_variable preparedChanged_;

  std::mutex decodeMutex_;
  std::condition_variable decodeWake_;
  std::condition_variable decodeProgress_;
  std::deque<DecodeJob> jobs_;
  bool stopping_ = false;
  std::atomic<std::chrono::microseconds> slowDecoding_{std::chrono::microseconds(0)};
  std::thread worker_;
};

}  // namespace tategaki
