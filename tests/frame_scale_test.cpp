// The CPU scaling of a window presented without OpenGL, against sampling
// worked out in floating point the way a GPU filters a texture: texel
// centres, edges clamped, the sharp mode through the whole multiple taken
// nearest. Bars black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sdl/frame_scale.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

// The shift binds tighter than the mask, so the channel is moved down first: 0x12345678 with shift
// 8 gives 0x56.
int Channel(uint32_t pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); }

// The reference: the picture enlarged `factor` times by nearest, then
// sampled bilinearly (or nearest) at each output pixel's centre.
uint32_t Reference(const std::vector<uint32_t>& frame, const FrameRect& fit, int factor, bool nearest, int ox,
                   int oy) {
  const double enlargedW = kPictureWidth * factor, enlargedH = kPictureHeight * factor;
  if (nearest) {
    // The centre of the output pixel is mapped back and cut to a whole column. At twice the size,
    // pixels 0 and 1 map to 0.25 and 0.75, both column 0, and pixel 2 maps to 1.25, column 1.
    const int sx = std::min(kPictureWidth - 1, static_cast<int>((ox + 0.5) * kPictureWidth / fit.width));
    const int sy = std::min(kPictureHeight - 1, static_cast<int>((oy + 0.5) * kPictureHeight / fit.height));
    return frame[static_cast<size_t>(sy) * kPictureWidth + sx];
  }
  // Taking off 0.5 turns a position into a distance from the first texel's centre. At twice the
  // size the first pixel lands at 0.25 - 0.5 = -0.25, which is clamped to 0 so that the edge texel
  // is used alone.
  const double u = std::max(0.0, (ox + 0.5) * enlargedW / fit.width - 0.5);
  const double v = std::max(0.0, (oy + 0.5) * enlargedH / fit.height - 0.5);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  // Past the last texel the neighbour is the texel itself, so the blend there leaves its colour as
  // it is.
  const int u1 = std::min(u0 + 1, static_cast<int>(enlargedW) - 1), v1 = std::min(v0 + 1, static_cast<int>(enlargedH) - 1);
  const double fu = u - u0, fv = v - v0;
  // The enlarged picture is never built. Dividing by the factor finds the source pixel, so with 3
  // the columns 0 to 2 all read column 0.
  auto at = [&](int ex, int ey) { return frame[static_cast<size_t>(ey / factor) * kPictureWidth + ex / factor]; };
  uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const double top = Channel(at(u0, v0), shift) * (1 - fu) + Channel(at(u1, v0), shift) * fu;
    const double bottom = Channel(at(u0, v1), shift) * (1 - fu) + Channel(at(u1, v1), shift) * fu;
    out |= static_cast<uint32_t>(std::lround(top * (1 - fv) + bottom * fv)) << shift;
  }
  return out;
}

TEST(FrameScale, EachModeSamplesAsAGpuFilterDoesWithinOneStepOfRounding) {
  struct Case {
    int width, height;
    ScaleMode mode;
    int tolerance;  // 0 where nothing is blended
  };
  const Case cases[] = {
      {800, 600, ScaleMode::kSharp, 0},      {1600, 1200, ScaleMode::kSharp, 0},
      {1280, 720, ScaleMode::kSharp, 2},     {2000, 1300, ScaleMode::kSharp, 2},
      {3840, 2160, ScaleMode::kSharp, 2},    {1280, 720, ScaleMode::kNearest, 0},
      {1000, 900, ScaleMode::kNearest, 0},   {1280, 720, ScaleMode::kSmooth, 2},
      {1600, 1200, ScaleMode::kSmooth, 2},   {400, 300, ScaleMode::kSmooth, 2},
  };
  const std::vector<uint32_t> frame = test::ScalingPatternFrame(3, 12345);
  // One scaler serves all the cases in turn, so anything it keeps from one size or mode must not
  // leak into the next.
  FrameScaler scaler;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mode " << static_cast<int>(c.mode));
    const int pitch = c.width + 7;  // a surface's rows may be longer than its width
    // The fill is not black, so a bar pixel the scaler forgets to write is counted below. The same
    // value marks the padding after each row.
    std::vector<uint32_t> out(static_cast<size_t>(pitch) * c.height, 0x12345678u);
    scaler.Scale(frame.data(), out.data(), c.width, c.height, pitch, c.mode);
    const FrameRect fit = FitPicture(c.width, c.height);
    int factor = 1;
    bool nearest = c.mode == ScaleMode::kNearest;
    if (c.mode == ScaleMode::kSharp) {
      factor = SharpFactor(c.width, c.height);
      // When the fitted width is exactly the whole multiple, each output pixel falls on one
      // enlarged texel and nothing is blended. That is why sharp at 1600 by 1200 allows no
      // difference while smooth at the same size allows 2.
      nearest = fit.width == factor * kPictureWidth;
    }
    int worst = 0, bars = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t got = out[static_cast<size_t>(y) * pitch + x];
        const bool inside = x >= fit.x && x < fit.x + fit.width && y >= fit.y && y < fit.y + fit.height;
        if (!inside) {
          // The comparison adds 1 for each bar pixel with any colour. The top byte is masked off
          // and may hold anything.
          bars += (got & 0xFFFFFF) != 0;
          continue;
        }
        const uint32_t want = Reference(frame, fit, factor, nearest, x - fit.x, y - fit.y);
        for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(got, shift) - Channel(want, shift)));
      }
      // Beyond the row's width the surface is not touched.
      for (int x = c.width; x < pitch; ++x) ASSERT_EQ(out[static_cast<size_t>(y) * pitch + x], 0x12345678u);
    }
    EXPECT_EQ(bars, 0) << "bars not black";
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(FrameScale, TapsStayInsideThePictureAtEverySize) {
  // The steps of 7 run from 1 to exactly 2500, so the 600 source pixels are both shrunk and
  // enlarged.
  for (int length = 1; length <= 2500; length += 7) {
    for (int factor : {1, 2, 3}) {
      for (bool nearest : {false, true}) {
        for (const ScaleTap& tap : ScaleTaps(600, length, factor, nearest)) {
          // The two positions index the source directly, so both must lie within it, in order. The
          // weight must stay below 256: a full step is expressed by moving to the next position,
          // not by a weight of 256.
          ASSERT_TRUE(tap.a >= 0 && tap.a < 600 && tap.b >= tap.a && tap.b < 600 && tap.weight >= 0 && tap.weight < 256)
              << length << " " << factor;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tategaki
