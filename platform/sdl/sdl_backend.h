// The sdl back end: one resizable window showing the 800x600 frame
// letterboxed and scaled (sharp-bilinear by default), Alt+Enter and F11 for
// fullscreen, input under DirectInput key codes, vsync (or 60 Hz pacing by
// the clock where there is none) and an audio device fed by the mixer,
// silent on the clock where no device opens.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/pad_mapping.h"
#include "platform/sdl/frame_fit.h"

namespace tategaki {

struct WindowOptions {
  ScaleMode scale = ScaleMode::kSharp;
  std::optional<bool> fullscreen;  // unset: as the reader left it last time
  int windowScale = 0;             // a whole multiple of 800x600; 0: the remembered size
  // Where the window size and fullscreen choice are remembered between
  // runs; "" remembers nothing.
  std::string memoryPath;
  // Tell on stderr how long each response to the reader took.
  bool profile = false;
};

class SdlBackend final : public Backend {
 public:
  // nullptr, with `error` saying what failed, when there is no display or
  // the window cannot be made. Sound never stops the start.
  static std::unique_ptr<SdlBackend> Create(const WindowOptions& options, std::string& error);
  ~SdlBackend() override;

  void Present(const Surface& frame) override;
  void PresentAgain(const Surface& frame) override;
  int PumpMessages() override;
  int32_t ClockMs() override;
  void Rest(std::optional<int32_t> untilMs) override;
  void SleepMs(int ms) override;
  LocalTime Now() override;
  void SetCaption(std::string_view caption) override;
  void LongWork(std::string_view what, double spent) override;
  void StartAudio(SoundSystem& sounds, KitLog& log) override;
  // In a browser page, whose one thread is the engine's, the work ahead is
  // done as the reader begins to read.
  void ReaderWaitBegins(const std::function<void()>& meanwhile) override;
  void ReaderWaitEnds() override;

  // For tests: puts a quit event in the queue as the desktop would; a
  // finger's event as a touch screen would, at (x, y) in fractions of the
  // window; the X11 window id.
  void PushQuitForTest();
  static void PushTouchForTest(TouchPhase phase, int64_t finger, double x, double y);
  uint64_t NativeWindowForTest();

 private:
  struct Impl;
  explicit SdlBackend(std::unique_ptr<Impl> impl);
  // Shows the latest frame when the pacer says so, and sleeps until the
  // engine's next frame is due.
  void FinishPresent();
  std::unique_ptr<Impl> impl_;
};

// The DirectInput code of an SDL scancode, 0 for none.
int DikFromSdlScancode(int scancode);

}  // namespace tategaki
