// For --profile: how long the window took to answer the reader, from the
// release of a click or key to the first changed frame on the display,
// in its parts: the engine's wait passing (the original passes it a set
// time after the release), the engine making the first frame that
// differs, and the display showing it. Plain logic over nanoseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tategaki {

class ResponseTimer {
 public:
  void Released(int64_t now) { released_ = now; }
  // The engine's wait for the reader passed: a response is timed from
  // the last release before it.
  void WaitPassed(int64_t now);
  // The engine presented a frame that differs from the one before.
  void FrameMade(int64_t now);
  // A frame went to the display; the line that tells the response when
  // it is the first changed one since the wait passed.
  std::optional<std::string> FrameShown(int64_t now);

 private:
  bool timing_ = false;
  int64_t released_ = -1, passed_ = 0, made_ = -1;
};

}  // namespace tategaki
