/*
 * Makes the picture and sound files that desktop tests feed to the engine, and gives the whole run
 * one window manager. GoogleTest sets the environment up before the first test; the outcome is
 * stored once, and the tests read it to decide whether to skip.
 */
#include "tests/desktop_fixture.h"

#include <cmath>
#include <cstdlib>

#include "platform/draw/picture_decode.h"
#include "platform/sound/sound_decode.h"

namespace tategaki {
namespace {

// One window manager for the whole run, as a desktop has; none on a bare
// display (a kiosk, `startx tategaki`).
class WindowManager : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    ready_ = !BareDisplay() && desktop_.Open(why) && desktop_.EnsureWindowManager();
  }
  bool Ready() const { return ready_; }

 private:
  test::XDesktop desktop_;
  bool ready_ = false;
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. It hands back the
// base type, hence the cast.
WindowManager& windowManager = *static_cast<WindowManager*>(::testing::AddGlobalTestEnvironment(new WindowManager));

}  // namespace

std::vector<uint8_t> SolidPng(int width, int height, Pixel colour) {
  std::vector<Pixel> pixels(static_cast<size_t>(width) * height, colour);
  return EncodePng({pixels.data(), width, height, width}, false);
}

std::vector<uint8_t> ToneWav(double seconds) {
  const int rate = 22050;
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05));
  }
  return EncodeWav16(samples, rate, 1);
}

bool DesktopHasWindowManager() { return windowManager.Ready(); }

bool BareDisplay() { return std::getenv("TATEGAKI_TEST_BARE_DISPLAY") != nullptr; }

}  // namespace tategaki
