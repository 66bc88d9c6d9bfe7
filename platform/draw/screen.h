// Where presented frames go. The sdl back end shows them in the window; the
// headless one records them. Until those exist, a screen that counts frames.
#pragma once

#include <vector>

#include "platform/draw/pixel.h"

namespace tategaki {

class Screen {
 public:
  virtual ~Screen() = default;
  // Shows `frame` (800x600) and returns after the display's next refresh.
  virtual void Present(const Surface& frame) = 0;
  // The same as the frame presented last, nothing drawn into it since: a
  // screen that keeps what it shows need not compare or show it again.
  virtual void PresentAgain(const Surface& frame) { Present(frame); }
};

// Counts presents and keeps a copy of the last frame shown.
class CountingScreen final : public Screen {
 public:
  void Present(const Surface& frame) override;
  int presents = 0;
  std::vector<Pixel> lastFrame;
};

}  // namespace tategaki
