// The headless back end: a virtual clock that never sleeps, input from a
// trace, and the displayed frames and mixed audio recorded to files. The
// same data and the same trace give the same frames and audio, byte for
// byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/pad_mapping.h"
#include "platform/headless/input_trace.h"

namespace tategaki {

struct FrameShot {
  int64_t ms;        // the frame on display at this virtual time
  std::string path;  // written there as PNG
};

struct HeadlessOptions {
  std::vector<InputEvent> events;
  int64_t quietMs = 2000;        // after the last event, the close box is pressed
  // A screen that ignores the close box this long after it is told the
  // window is gone, and twice as long after, the run is stopped.
  int64_t graceMs = 60000;
  // With a period: the pointer rests mid-window and the left button goes
  // down and up once every period, so every wait ends (an unattended
  // click-through). 0: input only from `events`.
  int64_t clickEveryMs = 0;
  // Asked at every pump; true presses the close box.
  std::function<bool()> stopWhen;
  std::vector<FrameShot> shots;
  // Every presented frame from `framesFrom` to `framesTo` ms as
  // DIR/NNNNNN.png, with DIR/index.txt listing "frame ms" a line.
  std::string framesDirectory;   // empty: none
  int64_t framesFrom = 0, framesTo = INT64_MAX;
  std::string audioFile;         // the mixed audio as a WAV file; empty: none
  bool profile = false;          // keep the wall time of each frame
  // The reader takes the time work ahead needs at each wait for input, as
  // on a desktop: the engine waits for that work there, uncounted.
  bool readerTakesTime = false;
  // The CPU the engine's thread is held to from start-up on, for
  // measurements; -1 leaves it to the system.
  int engineCpu = -1;
  // Called once, at the first wait for the reader, with the work ahead
  // done (what the engine holds there is then the same on every run).
  std::function<void()> atFirstReaderWait;
  // Keep a digest of every presented frame and of the mixed audio.
  bool digestFrames = false;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  ~HeadlessBackend() override;

  // One 60 Hz frame of virtual time per present, exactly.
  void Present(const Surface& frame) override;
  // Applies the events due. Takes no time: time passes only in presents,
  // rests and sleeps, as on a desktop.
  int PumpMessages() override;
  int32_t ClockMs() override;
  // Looks for input once every millisecond, as a desktop's rest wakes for
  // it: 1 ms of virtual time, or less to end exactly at the deadline.
  void Rest(std::optional<int32_t> untilMs) override;
  void SleepMs(int ms) override;
  LocalTime Now() override;
  void SetCaption(std::string_view caption) override { caption_ = caption; }
  void StartAudio(SoundSystem& sounds, KitLog&) override;
  void ReaderWaitBegins(const std::function<void()>& meanwhile) override;

  // Writes the audio capture now (also done when the back end ends).
  void FinishAudio();
  // Writes what is left to write (the audio, the frame index) and counts a
  // shot whose time the run never reached as a failure. Also done when the
  // back end ends.
  void Finish();
  // Every output that could not be written, and every shot not taken, one
  // message each.
  const std::vector<std::string>& OutputErrors() const { return outputErrors_; }
  int64_t Presents() const { return presents_; }
  // Pumps made after kSpinPumps in a row with no present, rest or sleep
  // between: a loop of the engine's that polls without saying that it
  // waits. Each moves the clock 1 ms, so that the run still ends, and the
  // first is reported on stderr; a desktop would spin a core there.
  static constexpr int64_t kSpinPumps = 100000;
  int64_t SpinningPumps() const { return spinningPumps_; }
  const std::string& Caption() const { return caption_; }
  const std::vector<Pixel>& LastFrame() const { return lastFrame_; }
  const std::vector<int16_t>& Audio() const { return audio_; }
  // With `digestFrames`: one 64-bit digest of every frame presented so far,
  // in order, so that two runs can be compared frame for frame cheaply.
  uint64_t FrameDigest() const { return frameDigest_; }
  // Each presented frame's own digest, with the virtual time it was shown.
  struct FrameRecord {
    int64_t ms;
    uint64_t digest;
  };
  const std::vector<FrameRecord>& FrameDigests() const { return frameDigests_; }
  // The mixed audio's digest, over its 16-bit samples as a WAV file holds them.
  uint64_t AudioDigest() const { return audioDigest_; }
  // Wall time between presents, in microseconds (with `profile`), less the
  // time spent mixing the captured audio (on a desktop the sound device's
  // own thread mixes, and this back end does it on the engine's thread only
  // to keep the capture the same on every run; running faster than real
  // time, it also waits there for the decoder that a desktop keeps ahead)
  // and less the reader's time (`readerTakesTime`).
  const std::vector<int64_t>& FrameTimes() const { return frameTimes_; }
  // The time spent mixing the capture in each of those frames.
  const std::vector<int64_t>& FrameMixTimes() const { return frameMixTimes_; }
  // The virtual time (ms) at which each of those frames was presented, and
  // how long after the one before: a wait that presents nothing spans many
  // frame periods of a desktop's display, and its work is spread over them.
  const std::vector<int64_t>& FrameClock() const { return frameClock_; }
  const std::vector<int64_t>& FrameSpans() const { return frameSpans_; }

 private:
  // Time is kept in thirds of a millisecond: a 60 Hz frame is exactly 50.
  void Advance(int64_t thirds);
  int64_t NowMs() const { return thirds_ / 3; }
  // The shots whose time has come, of the frame on display.
  void TakeDueShots();
  void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes);

  HeadlessOptions options_;
  PadMapping pads_;
  bool padsSeen_ = false;  // a pad or touch event came: the mapping looks at every pump
  size_t nextEvent_ = 0;
  size_t nextShot_ = 0;
  std::string frameIndex_;
  int64_t lastPresentWall_ = 0;
  std::vector<int64_t> frameTimes_;
  std::vector<int64_t> frameMixTimes_;
  int64_t mixWallSincePresent_ = 0;
  int64_t readerWallSincePresent_ = 0;
  std::vector<int64_t> frameClock_;
  std::vector<int64_t> frameSpans_;
  int64_t lastPresentMs_ = 0;
  int64_t thirds_ = 0;
  int64_t presents_ = 0;
  static constexpr uint64_t kFnvOffset = 14695981039346656037ull, kFnvPrime = 1099511628211ull;
  uint64_t frameDigest_ = kFnvOffset;
  std::vector<FrameRecord> frameDigests_;
  uint64_t audioDigest_ = kFnvOffset;
  int64_t pumpsInARow_ = 0;  // since the last present, rest or sleep
  int64_t spinningPumps_ = 0;
  int64_t closeAtMs_ = 0;
  std::string caption_;
  std::vector<Pixel> lastFrame_;
  int lastWidth_ = 0, lastHeight_ = 0;
  std::vector<std::string> outputErrors_;
  bool finished_ = false;
  SoundSystem* sounds_ = nullptr;
  int64_t mixedFrames_ = 0;
  std::vector<float> mixBuffer_;
  std::vector<int16_t> audio_;
  bool audioWritten_ = false;
};

}  // namespace tategaki
