// How one row of source pixels combines with a row of the draw target, under
// the three blend modes the engine uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/draw/pixel.h"

namespace tategaki {

enum class BlendMode : int { kNone = 0, kAlpha = 1, kPremultiplied = 17 };

struct BlendParams {
  BlendMode mode = BlendMode::kNone;
  uint32_t parameter = 255;             // k * 255
  uint32_t brightR = 255, brightG = 255, brightB = 255;
  bool transparent = false;             // use the source's alpha
  bool sourceHasAlpha = true;           // false: the source's alpha reads as 255
  bool targetHasAlpha = true;           // false: the target's alpha stays 255
};

// Source alpha at or below this is not drawn by mode 0 with transparency.
inline constexpr uint32_t kAlphaTestThreshold = 16;

// Blends n source pixels over n target pixels, in place:
//   mode 0:  C = Cs*bright, Ad = As; with transparency As <= 16 is skipped
//   mode 1:  a = As*k; C = Cs*bright*a + Cd*(1-a); Ad = a*a + Ad*(1-a)
//   mode 17: a = As*k; C = Cs*bright*k + Cd*(1-a); Ad = a + Ad*(1-a)
// Under modes 1 and 17 a pixel whose a is 0 is left alone. As is 255 unless
// the transparency flag is on and the source has alpha.
void BlendRow(Pixel* target, const Pixel* source, size_t n, const BlendParams& params);

// The same, one pixel at a time, for the tail of a row and for tests.
Pixel BlendPixel(Pixel target, Pixel source, const BlendParams& params);

}  // namespace tategaki
