// Pixels as the compositor stores them: 32 bits, 0xAARRGGBB, so that in
// memory each pixel reads blue, green, red, alpha (the order a BMP file and
// the presentation texture both use).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tategaki {

using Pixel = uint32_t;

constexpr Pixel MakePixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return a << 24 | r << 16 | g << 8 | b;
}
constexpr uint32_t PixelA(Pixel p) { return p >> 24; }
constexpr uint32_t PixelR(Pixel p) { return (p >> 16) & 0xFF; }
constexpr uint32_t PixelG(Pixel p) { return (p >> 8) & 0xFF; }
constexpr uint32_t PixelB(Pixel p) { return p & 0xFF; }

// x * y / 255 rounded to nearest, exact for x, y in 0...255. Every blend
// and colour product of the compositor rounds this one way.
constexpr uint32_t Mul255(uint32_t x, uint32_t y) {
  const uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// A non-owning view of pixels: a rectangle of some image's storage.
struct Surface {
  Pixel* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // pixels from one row to the next
  Pixel* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
  bool Empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

}  // namespace tategaki
