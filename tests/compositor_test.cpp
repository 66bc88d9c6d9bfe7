// The compositor's draw targets, draws, capture and files, checked against
// the rules: blend formulas, frame counts, rectangles, byte layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/draw/compositor.h"
#include "platform/kit/kit.h"
#include "platform/draw/picture_decode.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

// Members are built in the order they are declared, each from those above it: files needs log and
// dir, and kit needs files and screen, so keep this order. GoogleTest makes a new fixture for each
// test, so no handle, target or blend setting carries over from one test to the next.
class CompositorTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  KitLog log;
  FileReader files{log, dir.path()};
  CountingScreen screen;
  Compositor kit{files, screen};

  // An opaque off-screen filled with one colour, or by a function of (x, y).
  int Offscreen(int w, int h, bool alpha, Pixel fill) {
    const int handle = kit.MakeOffscreen(w, h, alpha);
    Fill(handle, [fill](int, int) { return fill; });
    return handle;
  }
  template <typename F>
  void Fill(int handle, F colourAt) {
    // Writes straight into the image's memory, past the selected target, blend and brightness, so
    // a test can store any colour and alpha it likes. The handle must name a live image, since the
    // result of GetImage is used unchecked.
    const Surface s = kit.GetImage(handle)->View();
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) s.Row(y)[x] = colourAt(x, y);
    }
  }
  Pixel ScreenAt(int x, int y) { return kit.ScreenSurface().Row(y)[x]; }
  Pixel ImageAt(int handle, int x, int y) { return kit.GetImage(handle)->View().Row(y)[x]; }
  // Paints the whole screen one opaque colour.
  void PaintScreen(Pixel colour) {
    // Leaves the back buffer selected and the blend at mode 0, 255, so a test sets its own blend
    // after this call, not before. The mask drops the alpha byte, which FillBox's colour does
    // without.
    kit.SelectTarget(kBackBuffer);
    kit.SetBlend(0, 255);
    kit.FillBox(0, 0, kScreenWidth, kScreenHeight, colour & 0xFFFFFF, true);
  }
};

// Shift 0 is blue, 8 green and 16 red; alpha sits in the top byte.
int Channel(Pixel p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

TEST_F(CompositorTest, CrossFadeIsKOfTheNewPictureOverTheOld) {
  const Pixel oldColour = MakePixel(200, 40, 90, 255), newColour = MakePixel(10, 250, 128, 255);
  const int picture = Offscreen(kScreenWidth, kScreenHeight, false, newColour);
  // At k = 128, red goes from 200 towards 10: 0.502 * 10 + 0.498 * 200 is about 104.6, and the
  // tolerance of 1 admits rounding either way. Each k needs a repaint, because the blend reads
  // what is already on the screen. 255 must stay last, since the check after the loop looks at
  // that final draw.
  for (int k : {0, 1, 40, 128, 200, 254, 255}) {
    PaintScreen(oldColour);
    kit.SetBlend(1, k);
    kit.DrawImage(0, 0, picture, false);
    const double f = k / 255.0;
    for (int shift : {0, 8, 16}) {
      const double expected = f * Channel(newColour, shift) + (1 - f) * Channel(oldColour, shift);
      EXPECT_NEAR(Channel(ScreenAt(400, 300), shift), expected, 1.0) << "k " << k;
    }
  }
  EXPECT_EQ(ScreenAt(123, 456), newColour) << "k = 255 replaces exactly";
}

TEST_F(CompositorTest, BrightDarkensTheColour) {
  const int white = Offscreen(100, 100, false, 0xFFFFFFFF);
  PaintScreen(0xFF000000);
  kit.SetBlend(1, 255);
  // Brightness scales the source by n / 255 for each channel, so white at 150 arrives as 150. The
  // second draw needs no repaint, as blend 255 replaces what lies below.
  kit.SetBright(150, 150, 150);
  kit.DrawImage(0, 0, white, false);
  EXPECT_EQ(ScreenAt(50, 50), MakePixel(150, 150, 150, 255));
  kit.SetBright(300, -4, 255);  // clamped to 255, 0, 255
  kit.DrawImage(0, 0, white, false);
  EXPECT_EQ(ScreenAt(50, 50), MakePixel(255, 0, 255, 255));
}

TEST_F(CompositorTest, TenFramesAtForty_CoverAbout82Percent) {
  const int white = Offscreen(kScreenWidth, kScreenHeight, false, 0xFFFFFFFF);
  PaintScreen(0xFF000000);
  kit.SetBlend(1, 40);
  // Each draw covers 40/255 of what the earlier ones left, so ten leave (215/255)^10, about 0.18,
  // and cover 0.82. This holds only because Present keeps the screen's pixels: a screen cleared
  // each frame would stay near 16 percent. The 0.01 tolerance, about 2.5 levels of 255, takes up
  // rounding gathered over ten draws.
  for (int frame = 0; frame < 10; ++frame) {
    kit.DrawImage(0, 0, white, false);
    kit.Present();
  }
  const double covered = Channel(ScreenAt(400, 300), 0) / 255.0;
  EXPECT_NEAR(covered, 1 - std::pow(1 - 40 / 255.0, 10), 0.01);
  EXPECT_EQ(screen.presents, 10);
}

TEST_F(CompositorTest, AKeyedJpegShowsTheTargetThroughItsBlackOnlyWithTheFlag) {
  std::vector<Pixel> pixels(64 * 64);
  for (int y = 0; y < 64; ++y) {
    // The edge at x = 32 falls on a JPEG block boundary, and the samples at x = 8 and x = 50 stand
    // well away from it, so compression cannot bleed one half into the other where the test looks.
    for (int x = 0; x < 64; ++x) pixels[y * 64 + x] = x < 32 ? 0xFF000000u : MakePixel(40, 120, 220, 255);
  }
  dir.Write("data/bg.jpg", EncodeJpeg({pixels.data(), 64, 64, 64}, 100));
  const int picture = kit.LoadPicture("data/bg.jpg");
  ASSERT_GT(picture, 0);
  const Pixel red = MakePixel(255, 0, 0, 255);
  for (bool flag : {true, false}) {
    PaintScreen(red);
    kit.SetBlend(1, 255);
    kit.DrawImage(0, 0, picture, flag);
    // Black must be exact in both cases: fully keyed out with the flag, fully drawn without it.
    // The coloured half gets a tolerance of 3 because JPEG is lossy.
    EXPECT_EQ(ScreenAt(8, 30), flag ? red : MakePixel(0, 0, 0, 255)) << flag;
    EXPECT_NEAR(Channel(ScreenAt(50, 30), 0), 220, 3) << flag;
  }
}

TEST_F(CompositorTest, AFreshAlphaOffscreenDrawnWithTheFlagChangesNothing) {
  const int empty = kit.MakeOffscreen(kScreenWidth, kScreenHeight, true);
  // The new image has zero alpha throughout, so a draw that honours alpha must leave the target as
  // it was in each of these modes, from one corner to the other.
  for (int mode : {0, 1, 17}) {
    PaintScreen(MakePixel(12, 34, 56, 255));
    kit.SetBlend(mode, 255);
    kit.DrawImage(0, 0, empty, true);
    EXPECT_EQ(ScreenAt(0, 0), MakePixel(12, 34, 56, 255)) << mode;
    EXPECT_EQ(ScreenAt(799, 599), MakePixel(12, 34, 56, 255)) << mode;
  }
}

TEST_F(CompositorTest, CaptureNeedsTheExactSizeAndOtherwiseChangesNothing) {
  PaintScreen(MakePixel(1, 2, 3, 255));
  kit.SetBlend(0, 255);
  // The right and bottom edges are exclusive, so the box covers x 100 to 109 and y 200 to 209. In
  // the captured image that is (0, 0) to (9, 9), and (10, 10) is already background.
  kit.FillBox(100, 200, 110, 210, MakeColour(9, 8, 7), true);
  const int image = kit.MakePlainImage(50, 50);
  // The painting went to the back buffer, yet the capture runs with the display target selected:
  // both must give the same pixels.
  kit.SelectTarget(kDisplayTarget);
  EXPECT_EQ(kit.Capture(100, 200, 150, 250, image), 0);
  kit.SelectTarget(kBackBuffer);
  EXPECT_EQ(ImageAt(image, 0, 0), MakePixel(9, 8, 7, 255));
  EXPECT_EQ(ImageAt(image, 10, 10), MakePixel(1, 2, 3, 255));
  // A marker value that no draw here produces, so even a partial copy by the refused capture would
  // show. The rectangle asked for next is 49 wide against the image's 50.
  Fill(image, [](int, int) { return 0x12345678u; });
  EXPECT_EQ(kit.Capture(100, 200, 149, 250, image), -1);
  EXPECT_EQ(ImageAt(image, 0, 0), 0x12345678u);
}

// A capture into an image that shares the target's pixels reads the
// target as it was before the copy began.
TEST_F(CompositorTest, CaptureIntoAPartOfTheTargetReadsTheTargetAsItWas) {
  const int target = kit.MakeOffscreen(100, 100, false);
  // Each pixel holds its own coordinates, so a misplaced copy tells where it was read from.
  Fill(target, [](int x, int y) { return MakePixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255); });
  const int part = kit.MakeSubImage(10, 10, 50, 50, target);
  kit.SelectTarget(target);
  // The part begins at (10, 10) of the target, inside the area being read. A plain row-by-row copy
  // would write target (0, 0) over target (10, 10) and later read it back as the source of part
  // (10, 10), giving (0, 0) there. Rows 9 and 10 below are the last before that overlap and the
  // first within it.
  ASSERT_EQ(kit.Capture(0, 0, 50, 50, part), 0);
  kit.SelectTarget(kBackBuffer);
  for (int y : {0, 9, 10, 49}) {
    for (int x : {0, 10, 49}) EXPECT_EQ(ImageAt(part, x, y), MakePixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255));
  }
}

// The pixels of a deleted image serve the next image of its size, which
// must start as a new one does.
TEST_F(CompositorTest, ANewImageStartsFreshInPixelsADeletedOneGaveBack) {
  for (bool alpha : {false, true}) {
    // The odd colour and alpha 99 match no fresh image, so any pixel left over from the deleted
    // one is seen. The next image has the same size, which is what lets it take over the memory.
    const int old = Offscreen(64, 48, alpha, MakePixel(9, 9, 9, 99));
    kit.DeleteImage(old);
    const int fresh = alpha ? kit.MakeOffscreen(64, 48, true) : kit.MakeOffscreen(64, 48, false);
    // An alpha off-screen starts wholly transparent, one without alpha starts opaque black, and a
    // plain image starts at 0.
    const Pixel expected = alpha ? 0 : MakePixel(0, 0, 0, 255);
    for (auto [x, y] : {std::pair{0, 0}, {63, 47}, {20, 30}}) EXPECT_EQ(ImageAt(fresh, x, y), expected);
    kit.DeleteImage(fresh);
    const int plain = kit.MakePlainImage(64, 48);
    EXPECT_EQ(ImageAt(plain, 5, 5), 0u);
    kit.DeleteImage(plain);
  }
}

TEST_F(CompositorTest, SubImagesShareTheirSourcesPixels) {
  const int source = Offscreen(100, 100, true, 0);
  // The sub-image covers x 10 to 39 and y 20 to 59 of the source, so the one-pixel box at (10, 20)
  // shows up as its (0, 0).
  const int sub = kit.MakeSubImage(10, 20, 30, 40, source);
  ASSERT_GT(sub, 0);
  kit.SelectTarget(source);
  kit.SetBlend(0, 255);
  kit.FillBox(10, 20, 11, 21, MakeColour(255, 0, 0), true);
  EXPECT_EQ(ImageAt(sub, 0, 0), MakePixel(255, 0, 0, 255));
  // 80 + 30 = 110 runs past the source's 100, and the request is refused rather than cut down.
  EXPECT_EQ(kit.MakeSubImage(80, 80, 30, 30, source), -1) << "outside the source";
  kit.SelectTarget(kBackBuffer);
  kit.DeleteImage(source);
  EXPECT_EQ(ImageAt(sub, 0, 0), MakePixel(255, 0, 0, 255)) << "the pixels live on";
}

TEST_F(CompositorTest, LeavingTheDisplayTargetPresentsOnce) {
  struct Step {
    int target;
    int presentsAfter;
  };
  const int offscreen = kit.MakeOffscreen(10, 10, true);
  // The count rises only on a move from the display target to another one. Selecting the display
  // again, or moving between other targets, presents nothing.
  const Step steps[] = {{kDisplayTarget, 0}, {kDisplayTarget, 0}, {kBackBuffer, 1},
                        {kBackBuffer, 1},    {kDisplayTarget, 1}, {offscreen, 2},
                        {kBackBuffer, 2}};
  for (const Step& step : steps) {
    EXPECT_EQ(kit.SelectTarget(step.target), 0);
    EXPECT_EQ(screen.presents, step.presentsAfter) << step.target;
  }
  const int plain = kit.MakePlainImage(10, 10);
  EXPECT_EQ(kit.SelectTarget(plain), -1) << "a plain image is not drawable";
  EXPECT_EQ(kit.SelectTarget(12345), -1);
  // A failed selection leaves the former target in place.
  EXPECT_EQ(kit.CurrentTarget(), kBackBuffer);
}

TEST_F(CompositorTest, TheScreenPersistsAcrossPresentsAndClearsToBlack) {
  PaintScreen(MakePixel(70, 80, 90, 255));
  kit.Present();
  kit.Present();
  EXPECT_EQ(ScreenAt(5, 5), MakePixel(70, 80, 90, 255));
  // The presented frame is a flat array, row after row, kScreenWidth pixels to a row.
  EXPECT_EQ(screen.lastFrame[5 * kScreenWidth + 5], MakePixel(70, 80, 90, 255));
  kit.ClearTarget();
  EXPECT_EQ(ScreenAt(5, 5), MakePixel(0, 0, 0, 255)) << "the screen has no alpha";
  const int layer = Offscreen(20, 20, true, 0xFFFFFFFF);
  kit.SelectTarget(layer);
  kit.ClearTarget();
  EXPECT_EQ(ImageAt(layer, 3, 3), 0u);
  const int opaque = Offscreen(20, 20, false, 0xFFFFFFFF);
  kit.SelectTarget(opaque);
  kit.ClearTarget();
  EXPECT_EQ(ImageAt(opaque, 3, 3), 0xFF000000u);
}

TEST_F(CompositorTest, ModeZeroCopiesAlphaAndSkipsNearlyTransparentPixels) {
  const int source = Offscreen(4, 1, true, 0);
  // Alpha 16 and 17 stand on either side of the cut: up to 16 the target keeps its pixel, from 17
  // on the source pixel replaces it, alpha included, with no mixing. The layer's own alpha of 99
  // shows which of the two happened.
  const Pixel pixels[4] = {MakePixel(10, 20, 30, 0), MakePixel(10, 20, 30, 16),
                           MakePixel(10, 20, 30, 17), MakePixel(10, 20, 30, 255)};
  Fill(source, [&](int x, int) { return pixels[x]; });
  const int layer = Offscreen(4, 1, true, MakePixel(1, 1, 1, 99));
  kit.SelectTarget(layer);
  kit.SetBlend(0, 255);
  kit.DrawImage(0, 0, source, true);
  EXPECT_EQ(ImageAt(layer, 0, 0), MakePixel(1, 1, 1, 99));
  EXPECT_EQ(ImageAt(layer, 1, 0), MakePixel(1, 1, 1, 99));
  EXPECT_EQ(ImageAt(layer, 2, 0), pixels[2]);
  EXPECT_EQ(ImageAt(layer, 3, 0), pixels[3]);
  kit.DrawImage(0, 0, source, false);
  EXPECT_EQ(ImageAt(layer, 0, 0), MakePixel(10, 20, 30, 255)) << "without the flag As is 1";
}

TEST_F(CompositorTest, DrawsAreClippedAndSubRectanglesMirror) {
  const int strip = Offscreen(4, 2, false, 0);
  Fill(strip, [](int x, int y) { return MakePixel(static_cast<uint32_t>(x * 50), static_cast<uint32_t>(y * 100), 0, 255); });
  PaintScreen(0xFF000000);
  kit.SetBlend(0, 255);
  // With the strip's corner at (-2, -1), screen (0, 0) shows strip pixel (2, 1), which is (100,
  // 100, 0). Clipping counts as success, while the empty and negative sizes further down return
  // -1.
  EXPECT_EQ(kit.DrawImage(-2, -1, strip, false), 0);
  EXPECT_EQ(ScreenAt(0, 0), MakePixel(100, 100, 0, 255));
  EXPECT_EQ(kit.DrawImage(798, 599, strip, false), 0);
  EXPECT_EQ(ScreenAt(799, 599), MakePixel(50, 0, 0, 255));
  // Takes strip columns 1 to 3 and mirrors them, so x = 10 shows column 3 (150) and x = 12 shows
  // column 1 (50).
  EXPECT_EQ(kit.DrawSubRect(10, 10, 1, 0, 3, 1, strip, false, true), 0);
  EXPECT_EQ(ScreenAt(10, 10), MakePixel(150, 0, 0, 255));
  EXPECT_EQ(ScreenAt(12, 10), MakePixel(50, 0, 0, 255));
  EXPECT_EQ(kit.DrawSubRect(10, 10, 0, 0, 0, 1, strip, false, false), -1);
  EXPECT_EQ(kit.DrawSubRect(10, 10, 0, 0, 1, -1, strip, false, false), -1);
}

TEST_F(CompositorTest, StretchedDrawsSampleTheNearestPixel) {
  const int image = Offscreen(3, 2, false, 0);
  // Red alone names the source pixel: column 1, row 1 is 61. Doubled in size, that pixel covers x
  // 2 to 3 and y 2 to 3 of the drawn area.
  Fill(image, [](int x, int y) { return MakePixel(static_cast<uint32_t>(x * 60 + y), 0, 0, 255); });
  PaintScreen(0xFF000000);
  kit.SetBlend(0, 255);
  kit.DrawStretched(100, 100, 106, 104, image, false);  // twice the size
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(Channel(ScreenAt(100 + x, 100 + y), 16), (x / 2) * 60 + y / 2) << x << "," << y;
    }
  }
  EXPECT_EQ(ScreenAt(106, 100), 0xFF000000u);
}

TEST_F(CompositorTest, RotatedQuarterTurnMovesEachPixelByTheCornerRule) {
  // The engine's use: a 29x29 sub-image, scale 1, the single-precision
  // value of pi/2. A clockwise quarter turn takes the offset (ox, oy) from
  // the centre to (-oy, ox); offsets start at -(29/2) = -14.
  const int sheet = Offscreen(40, 40, true, 0);
  Fill(sheet, [](int x, int y) { return MakePixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7, 255); });
  const int glyph = kit.MakeSubImage(5, 6, 29, 29, sheet);
  for (bool mirror : {false, true}) {
    PaintScreen(0xFF000000);
    kit.SetBlend(1, 255);
    const int x = 300, y = 200;
    // The angle passes through float on purpose: it is then not quite pi/2, and the pixels must
    // still land exactly.
    kit.DrawRotated(x, y, 1.0, static_cast<double>(static_cast<float>(M_PI / 2)), glyph, true, mirror);
    for (int v = 0; v < 29; ++v) {
      for (int u = 0; u < 29; ++u) {
        // Source pixel centre (u + 0.5 - 14, v + 0.5 - 14) lands on
        // (x - (v + 0.5 - 14), y + (u + 0.5 - 14)).
        const int px = x + 13 - v, py = y + u - 14;
        // Mirroring is applied to the source before the turn, so u = 0 reads column 28.
        const int su = mirror ? 28 - u : u;
        ASSERT_EQ(ScreenAt(px, py), MakePixel(static_cast<uint32_t>(5 + su), static_cast<uint32_t>(6 + v), 7, 255))
            << "u " << u << " v " << v << " mirror " << mirror;
      }
    }
    // For v from 0 to 28 the columns run from x + 13 down to x - 15, and the rows from y - 14 to y
    // + 14, so both points checked here lie one pixel outside.
    EXPECT_EQ(ScreenAt(x + 14, y), 0xFF000000u);
    EXPECT_EQ(ScreenAt(x, y + 15), 0xFF000000u);
  }
}

TEST_F(CompositorTest, FillBoxFillsOrOutlinesUnderTheBlend) {
  PaintScreen(0xFF000000);
  kit.SetBlend(1, 128);
  kit.FillBox(10, 10, 20, 15, MakeColour(255, 255, 255), true);
  EXPECT_EQ(ScreenAt(10, 10), MakePixel(128, 128, 128, 255));
  EXPECT_EQ(ScreenAt(19, 14), MakePixel(128, 128, 128, 255));
  EXPECT_EQ(ScreenAt(20, 14), 0xFF000000u);
  kit.SetBlend(0, 255);
  kit.FillBox(30, 30, 35, 34, MakeColour(0, 0, 255), false);
  for (int y = 30; y < 34; ++y) {
    for (int x = 30; x < 35; ++x) {
      // The outline is one pixel thick and lies inside the exclusive far edges: 34 and 33 for a
      // box ending at 35 and 34.
      const bool edge = x == 30 || x == 34 || y == 30 || y == 33;
      EXPECT_EQ(ScreenAt(x, y), edge ? MakePixel(0, 0, 255, 255) : 0xFF000000u) << x << "," << y;
    }
  }
}

TEST_F(CompositorTest, InvalidHandlesFail) {
  // -1 is what a failed load or creation returns, so handing it on unchecked must fail as well, as
  // must 0.
  EXPECT_EQ(kit.DrawImage(0, 0, -1, true), -1);
  EXPECT_EQ(kit.DrawImage(0, 0, 0, true), -1);
  const int image = kit.MakeOffscreen(10, 10, true);
  EXPECT_EQ(kit.DeleteImage(image), 0);
  EXPECT_EQ(kit.DeleteImage(image), -1);
  EXPECT_EQ(kit.DrawImage(0, 0, image, true), -1);
  EXPECT_EQ(kit.Blur(image, 32, 1500), -1);
  EXPECT_EQ(kit.HalfSize(image, 2), -1);
  EXPECT_EQ(kit.Capture(0, 0, 10, 10, image), -1);
  EXPECT_EQ(kit.LoadPicture("data/missing.png"), -1);
  EXPECT_EQ(kit.MakeOffscreen(0, 10, true), -1);
  EXPECT_EQ(kit.MakeOffscreen(20000, 10, true), -1);
}

TEST_F(CompositorTest, SaveBmpWritesTheExact24BitLayout) {
  PaintScreen(0xFF000000);
  kit.SetBlend(0, 255);
  kit.FillBox(0, 0, 1, 1, MakeColour(1, 2, 3), true);     // top-left
  kit.FillBox(2, 1, 3, 2, MakeColour(250, 251, 252), true);  // bottom-right
  const std::string path = dir.path() + "/save01.bmp";
  dir.Write("save01.bmp", "an older, longer thumbnail that must be replaced entirely");
  ASSERT_EQ(kit.SaveBmp(0, 0, 3, 2, path), 0);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 3 pixels of 3 bytes = 9, padded to 12; two rows.
  const std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0,  // file size 54 + 24
      0, 0, 0, 0,             // reserved
      54, 0, 0, 0,            // pixel data offset
      40, 0, 0, 0,            // BITMAPINFOHEADER
      3, 0, 0, 0, 2, 0, 0, 0,  // width, height (bottom-up)
      1, 0, 24, 0,            // planes, bits
      0, 0, 0, 0,             // no compression
      24, 0, 0, 0,            // image size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // resolution, colours
      0, 0, 0, 0, 0, 0, 252, 251, 250, 0, 0, 0,  // bottom row first, BGR, padding
      3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,        // top row
  };
  EXPECT_EQ(bytes, expected);
  // The file stores the bottom row first, but the decoder gives rows from the top, so pixel 0 is
  // the top-left one.
  const auto decoded = DecodeBmp(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels[0], MakePixel(1, 2, 3, 255));
}

TEST_F(CompositorTest, BlurAndHalfSizeWorkOnImages) {
  const int image = Offscreen(266, 200, true, MakePixel(10, 20, 30, 40));
  EXPECT_EQ(kit.Blur(image, 32, 1500), 0);
  // Blurring an even picture must change nothing, alpha included; a loss at each pass would show
  // here.
  EXPECT_EQ(ImageAt(image, 100, 100), MakePixel(10, 20, 30, 40));
  kit.SelectTarget(image);
  kit.SetBlend(0, 255);
  kit.FillBox(0, 0, 266, 200, MakeColour(200, 100, 0), true);
  EXPECT_EQ(kit.HalfSize(image, 2), 0);
  // Half of 266x200 is 133x100, which makes this the last pixel of the smaller picture.
  EXPECT_EQ(ImageAt(image, 132, 99), MakePixel(200, 100, 0, 255));
}

TEST(Kit, OneDeleteFreesAHandleOfAnyKind) {
  test::TempDir dir;
  dir.Write("a.txt", "a");
  CountingScreen screen;
  Kit kit(screen, dir.path());
  const int image = kit.draw.MakeOffscreen(8, 8, true);
  const int file = kit.files.Open("a.txt");
  ASSERT_GT(image, 0);
  ASSERT_GT(file, 0);
  // DeleteHandle is given only a number, so images and files must not share one, or it could not
  // tell which to free.
  EXPECT_NE(image, file);
  EXPECT_EQ(kit.DeleteHandle(image), 0);
  EXPECT_EQ(kit.DeleteHandle(file), 0);
  EXPECT_FALSE(kit.draw.IsImage(image));
  EXPECT_EQ(kit.files.OpenFileCount(), 0);
  for (int invalid : {0, -1, image, file, 12345}) EXPECT_EQ(kit.DeleteHandle(invalid), -1) << invalid;
}

}  // namespace
}  // namespace tategaki
