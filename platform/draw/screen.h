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
};

// Counts presents and keeps a copy of the last frame shown.
class CountingScreen final : public Screen {
 public:
  void Present(const Surface& frame) override;
  int presents = 0;
  std::vector<Pixel> lastFrame;
};

}  // namespace tategaki
