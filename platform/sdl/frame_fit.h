// Where the 800x600 picture sits in a window of any size, and where a
// pointer in the window falls on the picture. Pure arithmetic, shared by
// drawing and input so that what is seen and what is clicked agree.
#pragma once

namespace tategaki {

inline constexpr int kPictureWidth = 800, kPictureHeight = 600;

enum class ScaleMode {
  kSharp,    // nearest to the largest whole multiple that fits, then smooth
  kNearest,  // nearest-neighbour straight to the window
  kSmooth,   // bilinear straight to the window
};

// The picture's rectangle in output pixels: as large as fits with its
// aspect kept, centred, black bars on the rest.
struct FrameRect {
  int x = 0, y = 0, width = kPictureWidth, height = kPictureHeight;
};
FrameRect FitPicture(int outputWidth, int outputHeight);

// The whole multiple the sharp mode first scales to: the largest that fits
// the window, at least 1.
int SharpFactor(int outputWidth, int outputHeight);

// The first window's scale, when no size is remembered: the largest whole
// multiple of 800x600 that fits the desktop's usable area (panels left out)
// with room for the window's frame and title bar, at least 1.
int FirstWindowScale(int usableWidth, int usableHeight);

// A pointer at output pixel (x, y) in picture coordinates. A point in the
// bars maps to the nearest edge of the picture, so the pointer pushed to a
// screen's edge reaches the picture's edge in fullscreen too.
struct PicturePoint {
  int x = 0, y = 0;
};
PicturePoint OutputToPicture(const FrameRect& frame, double x, double y);

}  // namespace tategaki
