// Blending against the rules written plainly in double precision: every
// mode, transparency flag, bright, parameter and target kind, on random
// pixels, within 1 per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/draw/blend.h"
#include "platform/draw/blend_vector.h"

namespace tategaki {
namespace {

// The rules as written, in 0...1.
Pixel Reference(Pixel target, Pixel source, const BlendParams& p) {
  auto unit = [](uint32_t v) { return v / 255.0; };
  // The source alpha byte counts only when both flags hold; otherwise the pixel is taken as
  // opaque, whatever its byte says.
  const double as = (p.transparent && p.sourceHasAlpha) ? unit(PixelA(source)) : 1.0;
  const double k = unit(p.parameter);
  const double bright[3] = {unit(p.brightR), unit(p.brightG), unit(p.brightB)};
  const double cs[3] = {unit(PixelR(source)), unit(PixelG(source)), unit(PixelB(source))};
  const double cd[3] = {unit(PixelR(target)), unit(PixelG(target)), unit(PixelB(target))};
  const double ad = p.targetHasAlpha ? unit(PixelA(target)) : 1.0;
  double c[3], alpha;
  if (p.mode == BlendMode::kNone) {
    // The alpha test: 16 and below keep the target, while 17 already replaces it whole, with no
    // mixing. The parameter plays no part in this mode.
    if (p.transparent && PixelA(source) <= 16 && p.sourceHasAlpha) return target;
    for (int i = 0; i < 3; ++i) c[i] = cs[i] * bright[i];
    alpha = as;
  } else {
    // Source alpha 1 with parameter 128 gives 0.502 of a byte step, which rounds to 1 and is
    // drawn; with parameter 40 it gives 0.157 and the target stays.
    const double a = as * k;
    // The resulting alpha is a byte: a pixel whose a rounds to 0 is not drawn.
    if (std::lround(a * 255.0) == 0) return target;
    for (int i = 0; i < 3; ++i) {
      // Premultiplied colour already carries its alpha, so it is scaled by k alone. A random pixel
      // may have a channel above its alpha, and then the sum can pass 1: 1.0 over 1.0 with a = 0.5
      // and k = 1 gives 1.5, cut to 1.
      c[i] = p.mode == BlendMode::kAlpha ? cs[i] * bright[i] * a + cd[i] * (1 - a)
                                         : std::min(1.0, cs[i] * bright[i] * k + cd[i] * (1 - a));
    }
    // kAlpha weights the alpha as it does a colour, hence a * a: over ad = 0, a = 0.5 leaves 0.25,
    // where premultiplied leaves 0.5.
    alpha = p.mode == BlendMode::kAlpha ? a * a + ad * (1 - a) : a + ad * (1 - a);
  }
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255.0)); };
  return MakePixel(byte(c[0]), byte(c[1]), byte(c[2]), p.targetHasAlpha ? byte(alpha) : 255);
}

// The largest difference among the four bytes. The casts to int come before the subtraction, which
// would wrap in unsigned arithmetic.
int ChannelDistance(Pixel x, Pixel y) {
  int worst = 0;
  for (int shift : {0, 8, 16, 24}) {
    worst = std::max(worst, std::abs(static_cast<int>((x >> shift) & 0xFF) -
                                     static_cast<int>((y >> shift) & 0xFF)));
  }
  return worst;
}

TEST(Blend, MatchesTheRulesInEveryCombination) {
  std::mt19937 random(11);
  // 1027 pixels: whole vector groups and a tail. Alpha values near the
  // alpha-test threshold and the extremes are made common.
  std::vector<Pixel> source(1027), target(1027);
  const uint32_t edgeAlphas[] = {0, 1, 15, 16, 17, 128, 254, 255};
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<Pixel>(random());
    target[i] = static_cast<Pixel>(random());
    // 3 and 8 share no factor, so any 24 pixels in a row meet all eight edge alphas.
    if (i % 3 == 0) source[i] = (source[i] & 0xFFFFFF) | edgeAlphas[i % 8] << 24;
  }
  const BlendMode modes[] = {BlendMode::kNone, BlendMode::kAlpha, BlendMode::kPremultiplied};
  const uint32_t parameters[] = {0, 1, 40, 128, 254, 255};
  const uint32_t brights[][3] = {{255, 255, 255}, {150, 150, 150}, {10, 200, 90}};
  for (BlendMode mode : modes) {
    for (bool transparent : {false, true}) {
      for (const auto& bright : brights) {
        for (uint32_t parameter : parameters) {
          for (bool targetHasAlpha : {false, true}) {
            for (bool sourceHasAlpha : {false, true}) {
              const BlendParams p{mode, parameter, bright[0], bright[1], bright[2],
                                  transparent, sourceHasAlpha, targetHasAlpha};
              std::vector<Pixel> before = target;
              if (!targetHasAlpha) {
                // An undrawn pixel comes back from Reference as it was and a drawn one with alpha
                // 255; the byte must start at 255 for both to compare alike.
                for (Pixel& px : before) px |= 0xFF000000u;
              }
              std::vector<Pixel> fast = before;
              BlendRow(fast.data(), source.data(), fast.size(), p);
              // Each vector kernel on its own, whatever the dispatch chose.
              std::vector<std::vector<Pixel>> kernels;
              for (auto kernel : {BlendRowSse2, BlendRowAvx2}) {
                // Running AVX2 instructions on a processor without them would end the whole test
                // program.
                if (kernel == BlendRowAvx2 && !__builtin_cpu_supports("avx2")) continue;
                std::vector<Pixel> row = before;
                const size_t done = kernel(row.data(), source.data(), row.size(), p);
                // A kernel returns how many pixels it has done; the scalar code finishes the row,
                // so that whole rows can be compared. 1027 is 3 past a multiple of 4, 8 and 16.
                for (size_t i = done; i < row.size(); ++i) row[i] = BlendPixel(row[i], source[i], p);
                kernels.push_back(std::move(row));
              }
              // Equal to the bit: the tolerance of 1 below is only for the reference, which rounds
              // from doubles.
              for (const auto& row : kernels) ASSERT_EQ(row, fast);
              for (size_t i = 0; i < fast.size(); ++i) {
                const Pixel expected = Reference(before[i], source[i], p);
                ASSERT_LE(ChannelDistance(fast[i], expected), 1)
                    << "mode " << static_cast<int>(mode) << " flag " << transparent << " k "
                    << parameter << " bright " << bright[0] << "," << bright[1] << ","
                    << bright[2] << " target alpha " << targetHasAlpha << " source alpha "
                    << sourceHasAlpha << " pixel " << i << std::hex << " source " << source[i]
                    << " target " << before[i] << " got " << fast[i] << " want " << expected;
                ASSERT_EQ(fast[i], BlendPixel(before[i], source[i], p)) << "vector and scalar agree";
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tategaki
