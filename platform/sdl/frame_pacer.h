// The engine's frame clock on a real display. The engine counts its fades
// and loops in frames of a 60th of a second; displays run at 60, 120 or
// 144 Hz, renderers may not wait for the display at all (a virtual or
// remote display, a software renderer) or may take longer than a frame to
// draw. The pacer keeps the engine at exactly 60 frames a second of the
// steady clock whatever the display does: a frame is shown when it differs
// from the last one shown and the display is not behind, dropped when it
// is, and the engine's next frame begins at its place on the clock.
// Plain logic over times in nanoseconds, so that displays a test cannot
// have are simulated with a fake clock.
#pragma once

#include <cstdint>

namespace tategaki {

class FramePacer {
 public:
  static constexpr int64_t kSecondNs = 1'000'000'000;
  static constexpr int64_t kFramesPerSecond = 60;
  // At most this many frames in a row (a quarter of a second) are dropped
  // for being late; the next is shown however late it is, so that the
  // slowest renderer still shows a few frames a second.
  static constexpr int kMostDroppedInARow = 15;
  // An engine that stalls longer than this (a long load, a suspended
  // machine) starts the clock afresh instead of running the frames it
  // missed at full speed.
  static constexpr int64_t kStallNs = 500'000'000;

  // Whether the frame done at `now` goes to the display; `changed` when it
  // differs from the last frame shown.
  bool ShouldShow(int64_t now, bool changed);
  // The frame is over (shown at `now`, or not); returns when the engine's
  // next frame begins, which the caller sleeps until.
  int64_t FinishFrame(int64_t now);
  // For a wait that presents nothing: the next tick of the frame clock
  // after `now` (a frame from `now` before the first frame).
  int64_t NextTick(int64_t now) const;
  // The engine rested between two frames (for input, or for time to pass)
  // until `now`: the next frame begins the clock afresh there, so the work
  // done after the rest counts within it, and it is never late.
  void Waited(int64_t now) {
    rebase_ = true;
    waitedAt_ = now;
  }

  int64_t FramesShown() const { return shown_; }
  int64_t FramesDropped() const { return dropped_; }

 private:
  int64_t FrameStart(int64_t frame) const { return origin_ + frame * kSecondNs / kFramesPerSecond; }

  bool started_ = false;
  bool rebase_ = false;
  int64_t waitedAt_ = 0;
  int64_t origin_ = 0;  // when frame 0 began
  int64_t frame_ = 0;   // the frame being made
  int droppedInARow_ = 0;
  int64_t shown_ = 0, dropped_ = 0;
};

}  // namespace tategaki
