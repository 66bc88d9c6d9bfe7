// Decoded pictures found again by their bytes: never by other bytes, never
// shared with an image the engine may change, and held within a budget.
#include <gtest/gtest.h>

#include <thread>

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

// Pictures prepared ahead are handed over once each, as they would have
// been decoded; later loads come from the cache as before.
TEST(PictureCache, PreparedCopiesAreHandedOverOnceEach) {
  PictureCache cache(1 << 20);
  const auto red = Png(8, 8, MakePixel(255, 0, 0, 255));
  const auto file = DecodePicture(red);
  cache.Prepare(red, 2);
  EXPECT_EQ(cache.ReadyCount(), 2u);
  cache.Prepare(red, 2);
  EXPECT_EQ(cache.ReadyCount(), 2u) << "as many as asked, not more";
  for (size_t left : {1u, 0u, 0u}) {
    const auto picture = cache.Decode(red);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels, file->pixels);
    EXPECT_EQ(cache.ReadyCount(), left);
  }
  EXPECT_FALSE(cache.Prepare(std::vector<uint8_t>{1, 2, 3})) << "bytes that do not decode";
  EXPECT_EQ(cache.ReadyCount(), 0u) << "set nothing aside";
}

// One plan's pictures are set aside in the order the story loads them: with
// no room left the later ones wait, since the earlier are needed sooner. A
// newer plan's pictures take the place of an older plan's.
TEST(PictureCache, APlanKeepsItsFirstPicturesAndANewPlanTakesTheOldPlansRoom) {
  PictureCache cache(1 << 20);
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back(Png(8, 8, MakePixel(static_cast<uint8_t>(i), 0, 0, 255)));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(cache.Prepare(pictures[i], 1, /*plan=*/1));
  EXPECT_EQ(cache.ReadyCount(), PictureCache::kMaxReady);
  EXPECT_TRUE(cache.Decode(pictures[0]));
  EXPECT_EQ(cache.ReadyCount(), 1u) << "the first picture was still set aside";
  EXPECT_TRUE(cache.Prepare(pictures[1], 1, /*plan=*/2));
  EXPECT_TRUE(cache.Prepare(pictures[3], 1, /*plan=*/2));
  EXPECT_EQ(cache.ReadyCount(), 2u) << "picture 1 is wanted again, and 3 is new";
  EXPECT_TRUE(cache.Decode(pictures[3]));
  EXPECT_TRUE(cache.Decode(pictures[1]));
  EXPECT_EQ(cache.ReadyCount(), 0u) << "both were the newer plan's";
}

// Two threads decoding the same bytes at once both get the file's picture.
TEST(PictureCache, TheSameBytesDecodedOnTwoThreadsAtOnce) {
  PictureCache cache(16 << 20);
  const auto big = Png(400, 300, MakePixel(1, 2, 3, 255));
  const auto file = DecodePicture(big);
  for (int round = 0; round < 20; ++round) {
    cache.Clear();
    std::optional<DecodedPicture> a, b;
    std::thread other([&] { a = cache.Decode(big); });
    b = cache.Decode(big);
    other.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels, file->pixels);
    EXPECT_EQ(b->pixels, file->pixels);
  }
}

// A loaded picture is the engine's to change (a capture or a blur into
// it); the next load of the same file must still show the file.
TEST(PictureCache, ALoadedPictureChangedInPlaceLeavesTheNextLoadAsTheFile) {
  PictureCache::Shared().SetBudget(1 << 20);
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
  EXPECT_GT(PictureCache::Shared().KeptBytes(), 0u) << "the second load came from the cache";
  PictureCache::Shared().SetBudget(0);
}

}  // namespace
}  // namespace tategaki
