#include "tests/desktop_fixture.h"

#include "platform/draw/picture_decode.h"

namespace tategaki {
namespace {

// One window manager for the whole run, as a desktop has.
class WindowManager : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    ready_ = desktop_.Open(why) && desktop_.EnsureWindowManager();
  }
  bool Ready() const { return ready_; }

 private:
  test::XDesktop desktop_;
  bool ready_ = false;
};
WindowManager& windowManager = *static_cast<WindowManager*>(::testing::AddGlobalTestEnvironment(new WindowManager));

}  // namespace

std::vector<uint8_t> SolidPng(int width, int height, Pixel colour) {
  std::vector<Pixel> pixels(static_cast<size_t>(width) * height, colour);
  return EncodePng({pixels.data(), width, height, width}, false);
}

bool DesktopHasWindowManager() { return windowManager.Ready(); }

}  // namespace tategaki
