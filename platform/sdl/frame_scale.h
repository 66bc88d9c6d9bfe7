// The 800x600 frame scaled into a window's pixels on the CPU, for a window
// presented without OpenGL: the picture fitted as FitPicture places it,
// black bars on the rest, and each scale mode's filter as a GPU renderer
// samples it (texel centres, edges clamped, the sharp mode's whole
// multiple taken nearest and then smoothed).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sdl/frame_fit.h"

namespace tategaki {

// Where one output row or column samples the picture: source lines `a` and
// `b` blended with `b`'s weight `weight` in 256ths (0: `a` alone).
struct ScaleTap {
  int a = 0, b = 0, weight = 0;
};

// The taps of `outputLength` pixels showing `sourceLength` picture pixels.
// Bilinear through a picture first enlarged `factor` times by nearest
// (factor 1: plain bilinear); nearest when `nearest`.
std::vector<ScaleTap> ScaleTaps(int sourceLength, int outputLength, int factor, bool nearest);

class FrameScaler {
 public:
  // Writes the whole output: `frame` is 800x600 pixels, `out` is
  // `width` x `height` with `pitch` pixels a row.
  void Scale(const uint32_t* frame, uint32_t* out, int width, int height, int pitch, ScaleMode mode);

 private:
  // Picture row `row` scaled across, kept in one of two slots.
  const uint32_t* AcrossRow(const uint32_t* frame, int row);

  int width_ = 0, height_ = 0;
  ScaleMode mode_ = ScaleMode::kSharp;
  FrameRect fit_;
  std::vector<ScaleTap> columns_, rows_;
  bool blendsAcross_ = false;
  std::vector<uint32_t> across_[2];
  int acrossRow_[2] = {-1, -1};
};

}  // namespace tategaki
