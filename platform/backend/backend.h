// What the engine asks of the window, the input devices, the clock and the
// audio output. Two back ends implement it and the engine cannot tell them
// apart: sdl (a real window, vsync, audio) and headless (a virtual clock,
// scripted input, recorded frames and audio).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/backend/input_state.h"
#include "platform/draw/screen.h"
#include "platform/files/kit_log.h"
#include "platform/sound/sound_system.h"

namespace tategaki {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Thrown from PumpMessages by a back end that can no longer run the engine:
// a headless run whose input is over while the engine sits in a screen that
// ignores both the close box and the window's end.
struct BackendStopped {};

class Backend : public Screen, public MessagePump {
 public:
  // Handles every pending event and never sleeps: 0, or -1 once the window
  // is gone or the kit is ending. A wait rests only where it says so, below.
  int PumpMessages() override = 0;
  // Milliseconds, masked to 31 bits.
  virtual int32_t ClockMs() = 0;
  // The engine has nothing to do until input comes or, given a deadline,
  // until ClockMs() reaches it. The back end may rest meanwhile, never past
  // the deadline; it returns early for input, and at least once a frame
  // for what moves without the engine (a pad's stick, a key's held
  // release, a signal). Each back end rests the same way on its own clock,
  // so a wait lasts the same on a desktop as in a replay.
  virtual void Rest(std::optional<int32_t> untilMs) = 0;
  void RestUntil(int32_t clockMs) { Rest(clockMs); }
  void RestUntilInput() { Rest(std::nullopt); }
  void SleepMs(int ms) override = 0;
  virtual LocalTime Now() = 0;
  // The window caption, in UTF-8.
  virtual void SetCaption(std::string_view caption) = 0;
  // From now on the audio output pulls its samples from `sounds`; what
  // goes wrong with the output (no device: sound runs silent) goes to `log`.
  virtual void StartAudio(SoundSystem& sounds, KitLog& log) = 0;
  bool CloseRequested() override { return input().closeRequest != 0; }
  // The engine begins to wait for the reader. On a desktop the reader
  // reads for seconds while work ahead goes on by itself; a back end that
  // runs faster than real time lets `meanwhile` (which waits for that work)
  // stand for the reader's time instead, and counts it as no one's.
  virtual void ReaderWaitBegins(const std::function<void()>& meanwhile) { (void)meanwhile; }
  // The wait for the reader is over (the reader pressed on): a back end
  // that profiles its responses times the first changed frame from here.
  virtual void ReaderWaitEnds() {}
  // Long work on the engine's thread (the search for an archive's key) is
  // `spent` (0 to 1) of the way: a window says what is being done and
  // answers its close box and signals, by throwing BackendStopped. A back
  // end on a virtual clock does nothing, as no time passes for it.
  virtual void LongWork(std::string_view what, double spent) {
    (void)what;
    (void)spent;
  }

  // Virtual so that a back end standing in front of another (the reader's
  // room) reads and resets the same held state as the one behind it.
  virtual InputState& input() { return input_; }
  // True while the kit waits for any input: there every key is the input
  // the wait is for, whatever else it may mean.
  bool waitingForAnyInput = false;

 protected:
  InputState input_;
};

// Milliseconds from `nowMs` to `untilMs` on the 31-bit clock, 0 when the
// deadline is reached or behind (more than half the clock's range ahead).
inline int64_t MsUntil(int32_t untilMs, int64_t nowMs) {
  const int64_t ms = (untilMs - nowMs) & 0x7FFFFFFF;
  return ms > 0x3FFFFFFF ? 0 : ms;
}

// Sets the caption from the engine's Shift-JIS text.
void SetCaptionFromSjis(Backend& backend, std::string_view caption);

// Waits for any input as the kit does: first until nothing is held, then
// until something is pressed, pumping and resting between looks.
// Returns the key code, -1 for a mouse or game-controller button, 0 when
// the pump fails.
int WaitForAnyInput(Backend& backend);

}  // namespace tategaki
