#include "platform/sdl/frame_pacer.h"

namespace tategaki {

bool FramePacer::ShouldShow(int64_t now, bool changed) {
  // The first frame, the first after a wait or the first after a stall
  // begins the clock afresh.
  const bool afresh = !started_ || rebase_ || now - FrameStart(frame_) > kStallNs;
  if (afresh) {
    origin_ = rebase_ && started_ && waitedAt_ <= now ? waitedAt_ : now;
    started_ = true;
    rebase_ = false;
    frame_ = 0;
  }
  if (!changed) return false;
  // A frame finished after its own 60th of a second is over is late: the
  // display is behind (a slow renderer), and the time goes to the frames
  // after it.
  const bool late = !afresh && now > FrameStart(frame_ + 1);
  if (late && droppedInARow_ < kMostDroppedInARow) {
    ++droppedInARow_;
    ++dropped_;
    return false;
  }
  droppedInARow_ = 0;
  ++shown_;
  return true;
}

int64_t FramePacer::FinishFrame(int64_t now) {
  if (!started_) {
    started_ = true;
    origin_ = now;
    frame_ = 0;
  }
  ++frame_;
  const int64_t next = FrameStart(frame_);
  if (now - next > kStallNs) {
    origin_ = now;
    frame_ = 0;
    return now;
  }
  return next;
}

int64_t FramePacer::NextTick(int64_t now) const {
  if (!started_ || now < origin_) return now + kSecondNs / kFramesPerSecond;
  const int64_t ticks = (now - origin_) * kFramesPerSecond / kSecondNs + 1;
  return origin_ + ticks * kSecondNs / kFramesPerSecond;
}

}  // namespace tategaki
