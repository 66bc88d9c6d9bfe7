// The headless back end: a virtual clock that never sleeps, input from a
// trace, and the displayed frames and mixed audio recorded to files. The
// same data and the same trace give the same frames and audio, byte for
// byte.
#pragma once

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/input_trace.h"

namespace tategaki {

struct HeadlessOptions {
  std::vector<InputEvent> events;
  int64_t quietMs = 2000;            // after the last event, the close box is pressed
  std::vector<int64_t> captureAtMs;  // save the displayed frame at these times
  bool captureEveryFrame = false;
  std::string frameDirectory = ".";  // frames as frame_<ms>.png
  std::string audioFile;             // the mixed audio as a WAV file; empty: none
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  ~HeadlessBackend() override;

  // One 60 Hz frame of virtual time per present, exactly.
  void Present(const Surface& frame) override;
  // Applies the events due; a pump that follows another pump with no
  // present between advances the clock 1 ms, so waits on the clock end.
  int PumpMessages() override;
  int32_t ClockMs() override;
  void SleepMs(int ms) override;
  LocalTime Now() override;
  void SetCaption(std::string_view caption) override { caption_ = caption; }
  void StartAudio(SoundSystem& sounds) override { sounds_ = &sounds; }

  // Writes the audio capture now (also done when the back end ends).
  void FinishAudio();
  int64_t Presents() const { return presents_; }
  const std::string& Caption() const { return caption_; }
  const std::vector<Pixel>& LastFrame() const { return lastFrame_; }
  const std::vector<int16_t>& Audio() const { return audio_; }

 private:
  // Time is kept in thirds of a millisecond: a 60 Hz frame is exactly 50.
  void Advance(int64_t thirds);
  int64_t NowMs() const { return thirds_ / 3; }

  HeadlessOptions options_;
  size_t nextEvent_ = 0;
  size_t nextCapture_ = 0;
  int64_t thirds_ = 0;
  int64_t presents_ = 0;
  bool pumpedSincePresent_ = false;
  int64_t closeAtMs_ = 0;
  std::string caption_;
  std::vector<Pixel> lastFrame_;
  SoundSystem* sounds_ = nullptr;
  int64_t mixedFrames_ = 0;
  std::vector<float> mixBuffer_;
  std::vector<int16_t> audio_;
  bool audioWritten_ = false;
};

}  // namespace tategaki
