// Decoded pictures found again by their bytes: never by other bytes, never
// shared with an image the engine may change, and held within a budget.
#include <gtest/gtest.h>

#include "platform/draw/compositor.h"
#include "platform/draw/picture_cache.h"
#include "platform/draw/picture_decode.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

std::vector<uint8_t> Png(int width, int height, Pixel colour) {
  std::vector<Pixel> pixels(static_cast<size_t>(width) * height, colour);
  return EncodePng({pixels.data(), width, height, width}, true);
}

TEST(PictureCache, FindsOnlyTheSameBytes) {
  PictureCache cache(1 << 20);
  const auto red = Png(8, 8, MakePixel(255, 0, 0, 255)), blue = Png(8, 8, MakePixel(0, 0, 255, 255));
  ASSERT_EQ(red.size(), blue.size()) << "the case needs two files of one size";
  EXPECT_FALSE(cache.Find(red));
  const auto decoded = cache.Decode(red);
  ASSERT_TRUE(decoded);
  const auto again = cache.Find(red);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixels, decoded->pixels);
  EXPECT_FALSE(cache.Find(blue));
  EXPECT_EQ(cache.Decode(blue)->pixels[0], MakePixel(0, 0, 255, 255));
}

TEST(PictureCache, KeepsWithinItsBudgetDroppingTheLongestUnused) {
  const auto a = Png(16, 16, MakePixel(1, 0, 0, 255)), b = Png(16, 16, MakePixel(2, 0, 0, 255)),
             c = Png(16, 16, MakePixel(3, 0, 0, 255)), huge = Png(64, 64, MakePixel(4, 0, 0, 255));
  const size_t one = a.size() + 16 * 16 * sizeof(Pixel);
  PictureCache cache(2 * one + one / 2);
  cache.Decode(a);
  cache.Decode(b);
  cache.Find(a);  // b is now the longest unused
  cache.Decode(c);
  EXPECT_TRUE(cache.Find(a));
  EXPECT_FALSE(cache.Find(b));
  EXPECT_TRUE(cache.Find(c));
  EXPECT_LE(cache.KeptBytes(), 2 * one + one / 2);
  cache.Decode(huge);
  EXPECT_FALSE(cache.Find(huge)) << "larger than the whole budget";
  EXPECT_TRUE(cache.Find(a)) << "and nothing dropped for it";
}

// A loaded picture is the engine's to change (a capture or a blur into
// it); the next load of the same file must still show the file.
TEST(PictureCache, ALoadedPictureChangedInPlaceLeavesTheNextLoadAsTheFile) {
  test::TempDir dir;
  KitLog log;
  FileReader files{log, dir.path()};
  CountingScreen screen;
  Compositor kit{files, screen};
  dir.Write("data/bg.png", Png(32, 32, MakePixel(10, 20, 30, 255)));
  const int first = kit.LoadPicture("data/bg.png");
  ASSERT_GT(first, 0);
  kit.SelectTarget(kBackBuffer);
  kit.SetBlend(0, 255);
  kit.FillBox(0, 0, 32, 32, MakeColour(200, 0, 0), true);
  ASSERT_EQ(kit.Capture(0, 0, 32, 32, first), 0);
  ASSERT_EQ(kit.GetImage(first)->View().Row(5)[5], MakePixel(200, 0, 0, 255));
  const int second = kit.LoadPicture("data/bg.png");
  ASSERT_GT(second, 0);
  EXPECT_EQ(kit.GetImage(second)->View().Row(5)[5], MakePixel(10, 20, 30, 255));
}

}  // namespace
}  // namespace tategaki
