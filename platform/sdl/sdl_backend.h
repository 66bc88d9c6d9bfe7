// The sdl back end: one resizable window showing the 800x600 frame scaled
// nearest-neighbour and letterboxed, Alt+Enter and F11 for fullscreen,
// input under DirectInput key codes, vsync (or 60 Hz pacing by the clock
// where there is none) and an audio device fed by the mixer.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/backend.h"

namespace tategaki {

class SdlBackend final : public Backend {
 public:
  // nullptr, with `error` saying why, when there is no display or no window.
  static std::unique_ptr<SdlBackend> Create(std::string& error);
  ~SdlBackend() override;

  void Present(const Surface& frame) override;
  int PumpMessages() override;
  int32_t ClockMs() override;
  void SleepMs(int ms) override;
  LocalTime Now() override;
  void SetCaption(std::string_view caption) override;
  void StartAudio(SoundSystem& sounds) override;

  // For the smoke test: puts a quit event in the queue as the desktop would.
  void PushQuitForTest();

 private:
  struct Impl;
  explicit SdlBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The DirectInput code of an SDL scancode, 0 for none.
int DikFromSdlScancode(int scancode);

}  // namespace tategaki
