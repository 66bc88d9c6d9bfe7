/*
 * Integer and floating-point arithmetic that places the picture in an output and maps pointers
 * back through the same rectangle. FitPicture keeps both sides at least 1, so OutputToPicture can
 * divide by a rectangle it returned.
 */
#include "platform/sdl/frame_fit.h"

#include <algorithm>
#include <cmath>

namespace tategaki {

FrameRect FitPicture(int outputWidth, int outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return {};
  FrameRect frame;
  // Compared as integers, so a window of exactly 4:3 gets no bar at all.
  if (int64_t{outputWidth} * kPictureHeight <= int64_t{outputHeight} * kPictureWidth) {
    frame.width = outputWidth;
    frame.height = std::max(1, static_cast<int>(int64_t{outputWidth} * kPictureHeight / kPictureWidth));
  } else {
    // Wider than 4:3: 1920x1080 gives a picture of 1440x1080 at x = 240.
    frame.height = outputHeight;
    frame.width = std::max(1, static_cast<int>(int64_t{outputHeight} * kPictureWidth / kPictureHeight));
  }
  frame.x = (outputWidth - frame.width) / 2;
  frame.y = (outputHeight - frame.height) / 2;
  return frame;
}

int SharpFactor(int outputWidth, int outputHeight) {
  return std::max(1, std::min(outputWidth / kPictureWidth, outputHeight / kPictureHeight));
}

PicturePoint OutputToPicture(const FrameRect& frame, double x, double y) {
  auto axis = [](double at, int start, int length, int picture) {
    // In that frame, x = 1000 gives 760 * 800 / 1440 = 422.2, so column 422. Floor and clamp send
    // points in the left bar to 0 and in the right bar to 799.
    const double scaled = std::floor((at - start) * picture / length);
    return static_cast<int>(std::clamp(scaled, 0.0, static_cast<double>(picture - 1)));
  };
  return {axis(x, frame.x, frame.width, kPictureWidth), axis(y, frame.y, frame.height, kPictureHeight)};
}

}  // namespace tategaki

namespace tategaki {

int FirstWindowScale(int usableWidth, int usableHeight) {
  // Borders and a title bar, with a margin for a theme's shadows.
  constexpr int kFrameWidth = 32, kFrameHeight = 80;
  // A usable 1920x1040 gives 2 by width but 1 by height, so the scale is 1.
  const int byWidth = (usableWidth - kFrameWidth) / kPictureWidth;
  const int byHeight = (usableHeight - kFrameHeight) / kPictureHeight;
  return std::max(1, std::min(byWidth, byHeight));
}

}  // namespace tategaki
