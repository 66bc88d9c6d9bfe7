// A window presented without OpenGL (the frame scaled on the CPU into the
// window's surface) shows what the OpenGL renderer shows, in every scale
// mode, at a whole multiple, between multiples and below the picture's
// size, bars included.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "tests/desktop_fixture.h"

namespace tategaki {
namespace {

// Whether `window` (width x height) shows the scaling pattern where the
// fit puts it: its red rises from left to right and its blue from the top
// to the middle, smoothly enough that any scaling keeps them within a few
// levels; sampled on a grid of the top half.
bool ShowsPattern(const std::vector<uint32_t>& window, int width, int height) {
  if (window.size() != static_cast<size_t>(width) * height) return false;
  const FrameRect fit = FitPicture(width, height);
  for (int i = 1; i < 8; ++i) {
    for (int j = 1; j < 8; ++j) {
      const int px = i * kPictureWidth / 8, py = j * (kPictureHeight / 2) / 8;
      const int wx = fit.x + (2 * px + 1) * fit.width / (2 * kPictureWidth);
      const int wy = fit.y + (2 * py + 1) * fit.height / (2 * kPictureHeight);
      const uint32_t pixel = window[static_cast<size_t>(wy) * width + wx];
      const int red = static_cast<int>(pixel >> 16 & 0xFF), blue = static_cast<int>(pixel & 0xFF);
      if (std::abs(red - px * 255 / 799) > 4 || std::abs(blue - py * 255 / 299) > 4) return false;
    }
  }
  return true;
}

// The window as `path` shows the pattern at `width` x `height`.
std::vector<uint32_t> Shown(test::XDesktop& x, const char* path, ScaleMode mode, int width, int height) {
  setenv("TATEGAKI_PRESENT", path, 1);
  WindowOptions options;
  options.scale = mode;
  options.windowScale = 1;
  options.fullscreen = false;
  std::string error;
  auto backend = SdlBackend::Create(options, error);
  unsetenv("TATEGAKI_PRESENT");
  if (!backend) {
    ADD_FAILURE() << path << ": " << error;
    return {};
  }
  x.Watch(backend->NativeWindowForTest());
  std::vector<Pixel> frame = test::ScalingPatternFrame(2, 99);
  const auto until = Clock::now() + 5s;
  while (Clock::now() < until && !x.Viewable()) backend->PumpMessages();
  x.Resize(width, height);
  while (Clock::now() < until && x.WindowSize() != std::pair{width, height}) backend->PumpMessages();
  // Frames that change, for a while after the resize (the window manager
  // may apply it late, and a renderer may draw the first frame after it at
  // the old size), then the pattern.
  std::vector<Pixel> blank(frame.size(), 0xFF000000u);
  for (int i = 0; i < 16; ++i) {
    std::vector<Pixel>& shown = i % 2 == 0 || i >= 14 ? frame : blank;
    backend->PumpMessages();
    backend->Present({shown.data(), kPictureWidth, kPictureHeight, kPictureWidth});
  }
  // The pattern held, as the engine holds a frame through a wait: a slow
  // renderer (software OpenGL on a large window) shows it once its frame
  // clock lets it, which on a loaded machine may take a while. The window
  // is read once it shows the pattern where the fit puts it.
  std::vector<uint32_t> window;
  for (const auto limit = Clock::now() + 15s; Clock::now() < limit;) {
    for (const auto hold = Clock::now() + 200ms; Clock::now() < hold;) {
      backend->PumpMessages();
      backend->Present({frame.data(), kPictureWidth, kPictureHeight, kPictureWidth});
      std::this_thread::sleep_for(16ms);
    }
    window = x.Capture();
    if (ShowsPattern(window, width, height)) break;
  }
  return window;
}

TEST_F(DesktopTest, WithoutOpenGlTheWindowShowsWhatOpenGlShows) {
  struct Case {
    ScaleMode mode;
    int width, height;
    int tolerance;  // the GPU's own rounding of blended texels
  };
  const Case cases[] = {
      {ScaleMode::kSharp, 800, 600, 0},    {ScaleMode::kSharp, 1200, 700, 2},  {ScaleMode::kNearest, 1200, 700, 0},
      {ScaleMode::kSmooth, 1200, 700, 2},  {ScaleMode::kSmooth, 640, 480, 2},  {ScaleMode::kNearest, 700, 700, 0},
      // The sharp mode's whole multiple, then smoothed: on a large screen.
      {ScaleMode::kSharp, 1700, 1300, 2},   {ScaleMode::kSharp, 2900, 2100, 2},
  };
  const auto [screenWidth, screenHeight] = x.ScreenSize();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mode " << static_cast<int>(c.mode));
    if (c.width > screenWidth || c.height > screenHeight) continue;
    const std::vector<uint32_t> gl = Shown(x, "gl", c.mode, c.width, c.height);
    const std::vector<uint32_t> software = Shown(x, "software", c.mode, c.width, c.height);
    ASSERT_EQ(gl.size(), static_cast<size_t>(c.width) * c.height);
    ASSERT_EQ(software.size(), gl.size());
    // Taken nearest, a pixel whose centre falls exactly between two texels
    // may show either: the GPU's interpolation lands on one side or the
    // other by its own rounding.
    const FrameRect fit = FitPicture(c.width, c.height);
    auto tie = [](int at, int start, int length, int picture) {
      return at >= start && at < start + length && (2 * (at - start) + 1) * picture % (2 * length) == 0;
    };
    const bool nearest = c.tolerance == 0;
    int worst = 0;
    size_t differing = 0;
    for (int row = 0; row < c.height; ++row) {
      for (int column = 0; column < c.width; ++column) {
        const size_t i = static_cast<size_t>(row) * c.width + column;
        if (gl[i] == software[i]) continue;
        ++differing;
        if (nearest && (tie(column, fit.x, fit.width, kPictureWidth) || tie(row, fit.y, fit.height, kPictureHeight))) {
          continue;
        }
        for (int shift : {0, 8, 16}) {
          worst = std::max(worst, std::abs(static_cast<int>(gl[i] >> shift & 0xFF) -
                                           static_cast<int>(software[i] >> shift & 0xFF)));
        }
      }
    }
    std::printf("%dx%d mode %d: %zu of %zu pixels differ, by at most %d\n", c.width, c.height,
                static_cast<int>(c.mode), differing, gl.size(), worst);
    EXPECT_LE(worst, c.tolerance);
  }
}

}  // namespace
}  // namespace tategaki
