// The blur and the half-size reduction against their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/draw/blur_vector.h"
#include "platform/draw/filters.h"
#include "tests/reference_filters.h"

namespace tategaki {
namespace {

// View lends out the image's own pixels with a row step equal to the width. The surface is valid
// only while the image lives and its vector is not resized.
struct TestImage {
  TestImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
  Surface View() { return {pixels.data(), width, height, width}; }
  int width, height;
  std::vector<Pixel> pixels;
};

TestImage RandomImage(int w, int h, uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so one seed gives the same noise on
  // every run.
  std::mt19937 random(seed);
  TestImage image(w, h);
  // Smooth areas and hard edges both: random blocks of colour plus noise.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t block = ((x / 7) * 31 + (y / 5) * 17) & 0xFF;
      // The mask leaves the noise only the low six bits of each channel, so the top two bits come
      // from the block alone. Blocks are 7 by 5 pixels; the one at x 7, y 5 has the value 31 + 17
      // = 48.
      image.pixels[y * w + x] = (static_cast<Pixel>(random()) & 0x3F3F3F3F) | MakePixel(block, 255 - block, block / 2, block);
    }
  }
  return image;
}

TEST(BlurWeights, FollowTheFormula) {
  struct Case {
    int width, strength;
    size_t n;
    double s;
  };
  // The width is rounded up to a class of 8, 16 or 32 and half of that is the number of weights,
  // so 9 gives 8 and 17 gives 16. The spread is the strength divided by 100. For strength 0 it is
  // a tiny number instead of zero, which keeps the division defined and leaves practically all the
  // weight on the centre.
  for (const Case& c : {Case{32, 1500, 16, 15.0}, Case{16, 1400, 8, 14.0}, Case{8, 300, 4, 3.0},
                        Case{9, 100, 8, 1.0}, Case{17, 0, 16, 1e-10}}) {
    const auto w = BlurWeights(c.width, c.strength);
    ASSERT_EQ(w.size(), c.n);
    double total = w[0];
    // Only one half of the symmetric kernel is stored, so each weight but the centre counts twice.
    for (size_t j = 1; j < w.size(); ++j) total += 2 * w[j];
    EXPECT_NEAR(total, 1.0, 1e-12);
    for (size_t j = 1; j < w.size(); ++j) {
      // Dividing by the centre weight cancels the scaling to a total of 1 and leaves the bare
      // curve. With s = 1 and j = 1 it is exp(-0.5), about 0.607.
      EXPECT_NEAR(w[j] / w[0], std::exp(-0.5 * double(j * j) / c.s), 1e-12) << c.width;
    }
  }
}

TEST(Blur, MatchesTheTwoPassFormulaWithin1) {
  struct Case {
    int width, height, widthClass, strength;
  };
  // The 3-pixel-wide and the 1 by 1 images are smaller than the kernel's reach, so nearly every
  // sample there falls beyond an edge.
  for (const Case& c : {Case{97, 61, 32, 1500}, Case{50, 40, 16, 1400}, Case{13, 9, 8, 250},
                        Case{3, 70, 32, 1500}, Case{1, 1, 16, 1400}, Case{40, 30, 32, 0}}) {
    TestImage image = RandomImage(c.width, c.height, static_cast<uint32_t>(c.width));
    // The reference has to be worked out first, because Blur overwrites the image it is given.
    const std::vector<Pixel> expected =
        test::ReferenceBlur(image.pixels, c.width, c.height, c.widthClass, c.strength);
    Blur(image.View(), c.widthClass, c.strength);
    for (size_t i = 0; i < expected.size(); ++i) {
      for (int shift : {0, 8, 16, 24}) {
        const int got = (image.pixels[i] >> shift) & 0xFF, want = (expected[i] >> shift) & 0xFF;
        ASSERT_LE(std::abs(got - want), 1) << c.width << "x" << c.height << " pixel " << i;
      }
    }
  }
}

TEST(Blur, LeavesEveryFlatImageUnchanged) {
  for (uint32_t grey = 0; grey < 256; ++grey) {
    TestImage image(40, 36);
    // Over the loop three of the four channels take every value from 0 to 255, each in a different
    // order, so a rounding error at any level or a mix-up of channels shows.
    const Pixel flat = MakePixel(grey, 255 - grey, grey / 3, grey ^ 0x5A);
    std::fill(image.pixels.begin(), image.pixels.end(), flat);
    Blur(image.View(), 32, 1500);
    Blur(image.View(), 16, 1400);
    for (Pixel p : image.pixels) ASSERT_EQ(p, flat) << grey;
  }
}

TEST(Blur, WorksOnASubRectangleOnly) {
  TestImage image = RandomImage(60, 40, 5);
  const std::vector<Pixel> before = image.pixels;
  // The view starts at row 10, column 20 and is 30 by 20 pixels, but keeps the full image's row
  // step of 60. Stepping by its own width would run into the pixels outside.
  Surface inner{image.pixels.data() + 10 * 60 + 20, 30, 20, 60};
  Blur(inner, 16, 1400);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= 20 && x < 50 && y >= 10 && y < 30;
      if (!inside) {
        ASSERT_EQ(image.pixels[y * 60 + x], before[y * 60 + x]);
      }
    }
  }
}

TEST(Blur, VectorKernelsAgree) {
  // The check is made at run time, since calling the AVX2 kernel on a processor without it would
  // stop the program.
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 random(2);
  const size_t n = 1000;
  std::vector<uint8_t> centre(n);
  std::vector<std::vector<uint16_t>> pairs(2 * kMaxBlurGroups, std::vector<uint16_t>(n));
  for (auto& b : centre) b = static_cast<uint8_t>(random());
  for (auto& row : pairs) {
    // Each value stands for the sum of two bytes, 0 to 510, shifted up by 6 bits. The largest, 510
    // * 64 = 32640, still fits a signed 16-bit lane.
    for (auto& v : row) v = static_cast<uint16_t>((random() % 511) << 6);
  }
  std::vector<uint8_t> sse2(n), avx2(n);
  BlurLine line{};
  line.centre = centre.data();
  line.groups = kMaxBlurGroups;
  line.centreWeight = 6000;
  for (size_t g = 0; g < kMaxBlurGroups; ++g) {
    line.pairs[2 * g] = pairs[2 * g].data();
    line.pairs[2 * g + 1] = pairs[2 * g + 1].data();
    line.weights[g] = static_cast<uint16_t>(4000 - 200 * g);
  }
  line.out = sse2.data();
  const size_t doneSse2 = BlurLineSse2(line, n);
  line.out = avx2.data();
  const size_t doneAvx2 = BlurLineAvx2(line, n);
  // The kernels may stop at different points short of n, so only the stretch both have finished is
  // compared. Fewer than 16 pixels may be left over.
  const size_t common = std::min(doneSse2, doneAvx2);
  ASSERT_GT(common, n - 16);
  EXPECT_TRUE(std::equal(sse2.begin(), sse2.begin() + common, avx2.begin()));
}

TEST(HalfSize, AveragesBlocksIntoTheTopLeftCorner) {
  struct Case {
    int width, height, factor, block;
  };
  // The factor is rounded up to a block of 2, 4 or 8: 3 gives 4, while 5 and 9 give 8. At 35 by 21
  // with blocks of 4 the result is 8 by 5, and the last 3 columns and last row belong to no block.
  for (const Case& c : {Case{800, 600, 2, 2}, Case{266, 200, 2, 2}, Case{35, 21, 3, 4},
                        Case{35, 21, 4, 4}, Case{35, 21, 5, 8}, Case{35, 21, 9, 8}}) {
    TestImage image = RandomImage(c.width, c.height, 9);
    const std::vector<Pixel> before = image.pixels;
    ASSERT_TRUE(HalfSize(image.View(), c.factor));
    const int outW = c.width / c.block, outH = c.height / c.block;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        Pixel expected = before[y * c.width + x];  // outside the result: untouched
        if (x < outW && y < outH) {
          uint32_t total[4] = {};
          for (int by = 0; by < c.block; ++by) {
            for (int bx = 0; bx < c.block; ++bx) {
              const Pixel p = before[(y * c.block + by) * c.width + x * c.block + bx];
              for (int ch = 0; ch < 4; ++ch) total[ch] += (p >> (8 * ch)) & 0xFF;
            }
          }
          expected = 0;
          // The average is cut, not rounded: a block of 2 whose channel adds up to 7 gives 7 / 4 =
          // 1.
          for (int ch = 0; ch < 4; ++ch) expected |= (total[ch] / (c.block * c.block)) << (8 * ch);
        }
        ASSERT_EQ(image.pixels[y * c.width + x], expected) << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
  TestImage image(4, 4);
  // A factor of 1 asks for no reduction and is refused.
  EXPECT_FALSE(HalfSize(image.View(), 1));
}

}  // namespace
}  // namespace tategaki
