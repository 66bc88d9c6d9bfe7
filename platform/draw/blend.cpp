#include "platform/draw/blend.h"

#include <algorithm>

#include "platform/draw/blend_vector.h"

namespace tategaki {
namespace {

// The colour arithmetic, shared by the scalar and vector paths so that both
// give the same bytes. Values are in 1/255 steps; Cs * bright is kept exact
// (0...65025) and the products with a and k are taken as high halves of
// 16-bit multiplies by a * 257 (a / 255 to within 1/65536), so each
// channel is rounded once, at the end.
constexpr uint32_t MulHigh(uint32_t x, uint32_t y) { return (x * y) >> 16; }
constexpr uint32_t Div255Round(uint32_t x) {
  const uint32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}
constexpr uint32_t kFull = 65025;  // 255 * 255
using BlendKernel = size_t (*)(Pixel*, const Pixel*, size_t, const BlendParams&);

#if defined(__x86_64__) || defined(__i386__)
BlendKernel ChooseBlendKernel() {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("avx2") ? BlendRowAvx2 : BlendRowSse2;
}
#elif defined(__EMSCRIPTEN__)
// Every browser with WebAssembly's vectors (the page needs them) runs the
// SSE2 kernel.
BlendKernel ChooseBlendKernel() { return BlendRowSse2; }
#else
// No vector kernel for this processor: the scalar path blends every
// pixel, to the same bytes.
size_t NoVectorBlend(Pixel*, const Pixel*, size_t, const BlendParams&) { return 0; }
BlendKernel ChooseBlendKernel() { return NoVectorBlend; }
#endif

// Chosen once for the processor the program runs on.
const BlendKernel kBlendKernel = ChooseBlendKernel();

}  // namespace

Pixel BlendPixel(Pixel target, Pixel source, const BlendParams& p) {
  const uint32_t as = (p.transparent && p.sourceHasAlpha) ? PixelA(source) : 255;
  const uint32_t s[4] = {PixelB(source), PixelG(source), PixelR(source), PixelA(source)};
  const uint32_t d[4] = {PixelB(target), PixelG(target), PixelR(target), PixelA(target)};
  const uint32_t bright[4] = {p.brightB, p.brightG, p.brightR, 255};
  const bool white = p.brightR == 255 && p.brightG == 255 && p.brightB == 255;
  // Cs * bright * f in 1/65025 steps, as the vector kernels take it.
  auto scaleSource = [&](uint32_t x, int channel, uint32_t f) {
    return white ? x * f : MulHigh(x * bright[channel], f * 257);
  };
  uint32_t out[4];
  if (p.mode == BlendMode::kNone) {
    if (p.transparent && as <= kAlphaTestThreshold) return target;
    for (int i = 0; i < 3; ++i) out[i] = white ? s[i] : Div255Round(s[i] * bright[i]);
    out[3] = as;
  } else {
    const uint32_t a = Div255Round(as * p.parameter);
    if (a == 0) return target;
    for (int i = 0; i < 4; ++i) {
      const uint32_t destination = d[i] * (255 - a);
      if (p.mode == BlendMode::kAlpha) {
        out[i] = Div255Round(scaleSource(i == 3 ? a : s[i], i, a) + destination);
      } else {
        const uint32_t sum = std::min<uint32_t>(scaleSource(i == 3 ? as : s[i], i, p.parameter) + destination, 65535);
        out[i] = Div255Round(std::min(sum, kFull));
      }
    }
  }
  return MakePixel(out[2], out[1], out[0], p.targetHasAlpha ? out[3] : 255);
}

void BlendRow(Pixel* target, const Pixel* source, size_t n, const BlendParams& p) {
  for (size_t i = kBlendKernel(target, source, n, p); i < n; ++i) {
    target[i] = BlendPixel(target[i], source[i], p);
  }
}

}  // namespace tategaki
