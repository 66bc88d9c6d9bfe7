#include "platform/draw/screen.h"

#include <algorithm>

namespace tategaki {

void CountingScreen::Present(const Surface& frame) {
  ++presents;
  lastFrame.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y) {
    const Pixel* row = frame.Row(y);
    std::copy(row, row + frame.width, lastFrame.begin() + static_cast<std::ptrdiff_t>(y) * frame.width);
  }
}

}  // namespace tategaki
