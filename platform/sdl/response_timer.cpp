/*
 * Times one response at a time: WaitPassed arms the timer, the first FrameMade after it is kept,
 * and the next FrameShown reports and disarms.
 */
#include "platform/sdl/response_timer.h"

#include <cstdio>

namespace tategaki {

void ResponseTimer::WaitPassed(int64_t now) {
  timing_ = true;
  passed_ = now;
  made_ = -1;
}

void ResponseTimer::FrameMade(int64_t now) {
  if (timing_ && made_ < 0) made_ = now;
}

std::optional<std::string> ResponseTimer::FrameShown(int64_t now) {
  if (!timing_ || made_ < 0) return std::nullopt;
  timing_ = false;
  auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
  char line[200];
  // A release later than the wait's passing did not end it. Released at 5 ms, passed at 8, made at
  // 10, shown at 15 prints 10.0, 3.0, 2.0, 5.0.
  if (released_ >= 0 && released_ <= passed_) {
    std::snprintf(line, sizeof line,
                  "response: %.1f ms from the release to the first changed frame shown: the wait passed after "
                  "%.1f, the frame made %.1f later, shown %.1f after that\n",
                  ms(now - released_), ms(passed_ - released_), ms(made_ - passed_), ms(now - made_));
  } else {
    std::snprintf(line, sizeof line,
                  "response: %.1f ms from the wait's passing (no release seen) to the first changed frame shown: "
                  "made after %.1f, shown %.1f after that\n",
                  ms(now - passed_), ms(made_ - passed_), ms(now - made_));
  }
  // Used up, so a later wait that passes without a release is not timed from this one.
  released_ = -1;
  return line;
}

}  // namespace tategaki
