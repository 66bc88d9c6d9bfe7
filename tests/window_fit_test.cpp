// The sdl back end's arithmetic and memory, without a display: where the
// picture sits in a window of any size, where a pointer falls on it, and the
// window size remembered between runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "platform/sdl/frame_fit.h"
#include "platform/sdl/window_memory.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

TEST(FrameFit, ThePictureFillsTheWindowWithItsAspectKeptAndCentred) {
  struct Case {
    int width, height;
    FrameRect fit;
    int sharp;
  };
  const Case cases[] = {
      {800, 600, {0, 0, 800, 600}, 1},        // exact
      {1600, 1200, {0, 0, 1600, 1200}, 2},    // a whole multiple: no bars
      {1280, 720, {160, 0, 960, 720}, 1},     // 16:9: bars left and right
      {1920, 1080, {240, 0, 1440, 1080}, 1},  // 1.8x: sharp takes 1x, then smooths
      {2560, 1440, {320, 0, 1920, 1440}, 2},
      {1000, 900, {0, 75, 1000, 750}, 1},     // taller: bars above and below
      {400, 300, {0, 0, 400, 300}, 1},        // smaller than the picture
  };
  for (const Case& c : cases) {
    const FrameRect fit = FitPicture(c.width, c.height);
    EXPECT_EQ(std::tie(fit.x, fit.y, fit.width, fit.height), std::tie(c.fit.x, c.fit.y, c.fit.width, c.fit.height))
        << c.width << "x" << c.height;
    EXPECT_EQ(SharpFactor(c.width, c.height), c.sharp) << c.width << "x" << c.height;
  }
}

TEST(FrameFit, APointerInTheBarsMapsToTheNearestEdgeOfThePicture) {
  const FrameRect fit = FitPicture(1280, 720);  // the picture at x 160..1119, scale 1.2
  const auto at = [&](double x, double y) {
    const PicturePoint p = OutputToPicture(fit, x, y);
    return std::pair{p.x, p.y};
  };
  EXPECT_EQ(at(0, 360), std::pair(0, 300)) << "the left bar: the picture's left edge";
  EXPECT_EQ(at(1279, 0), std::pair(799, 0)) << "the right bar";
  EXPECT_EQ(at(160, 719), std::pair(0, 599));
  EXPECT_EQ(at(160 + 600, 360), std::pair(500, 300)) << "inside: scaled back by 1.2";
  EXPECT_EQ(at(-50, 900), std::pair(0, 599)) << "outside the window too";
}

// The first window fills what the desktop leaves usable, a whole multiple
// of 800x600 with room for the frame around it.
TEST(FrameFit, TheFirstWindowIsTheLargestWholeMultipleThatFitsTheUsableDesktop) {
  const std::tuple<int, int, int> cases[] = {
      {3840, 2160, 3},  // 2400x1800 under a 2160-pixel screen
      {3840, 2112, 3},  // a panel of 48
      {2560, 1440, 2},
      {2560, 1400, 2},
      {1920, 1080, 1},
      {1280, 720, 1},
      {1600, 1300, 1},  // tall enough for 2, not wide enough
      {800, 600, 1},    // smaller than the picture still gets the picture's size
      {0, 0, 1},
      {7680, 4320, 7},
  };
  for (const auto& [width, height, scale] : cases) {
    EXPECT_EQ(FirstWindowScale(width, height), scale) << width << "x" << height;
  }
}

TEST(WindowMemory, TheWindowsSizeAndFullscreenComeBackAndOddFilesGiveTheDefaults) {
  test::TempDir dir;
  const std::string path = dir.path() + "/config/tategaki/window.txt";
  EXPECT_EQ(ReadWindowMemory(path).width, 800) << "no file yet";
  EXPECT_FALSE(ReadWindowMemory(path).remembered) << "a first start: the desktop decides";
  ASSERT_TRUE(WriteWindowMemory(path, {1024, 768, true})) << "the folders are made";
  const WindowMemory back = ReadWindowMemory(path);
  EXPECT_EQ(std::tie(back.width, back.height, back.fullscreen, back.remembered), std::tuple(1024, 768, true, true));
  for (const char* odd : {"width 0\nheight 600\n", "width 99999999999\nheight 600\n", "width -5\nheight x\n",
                          "\xff\xfe garbage"}) {
    dir.Write("odd.txt", odd);
    const WindowMemory memory = ReadWindowMemory(dir.path() + "/odd.txt");
    EXPECT_EQ(std::tie(memory.width, memory.height, memory.remembered), std::tuple(800, 600, false)) << odd;
  }
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("XDG_CONFIG_HOME", "relative/path", 1);
  setenv("HOME", "/home/reader", 1);
  EXPECT_EQ(WindowMemoryPath(), "/home/reader/.config/tategaki/window.txt") << "a relative XDG_CONFIG_HOME is ignored";
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(WindowMemoryPath(), "/xdg/tategaki/window.txt");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace tategaki
