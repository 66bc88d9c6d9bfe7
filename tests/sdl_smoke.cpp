// The sdl back end on a real (virtual) display: the window opens (without
// OpenGL where there is no GPU), a frame is presented, and a quit from the
// desktop sets the close request without closing anything. Run under Xvfb
// with SDL's dummy audio driver.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sdl/present_choice.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/backend/dik.h"

int main() {
  using namespace tategaki;
  std::string error;
  auto backend = SdlBackend::Create({}, error);
  if (!backend) {
    std::fprintf(stderr, "sdl_smoke: %s\n", error.c_str());
    return 1;
  }
  // Where the machine has no GPU, no OpenGL is loaded at all.
  if (ChoosePresentPath() == PresentPath::kSurface) {
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    for (const char* library : {"libGL", "_dri.so", "libLLVM"}) {
      if (all.find(library) != std::string::npos) {
        std::fprintf(stderr, "sdl_smoke: %s is loaded without a GPU\n", library);
        return 1;
      }
    }
  }
  backend->SetCaption("かざぐるま");
  std::vector<Pixel> pixels(800 * 600, 0xFF336699u);
  const int32_t before = backend->ClockMs();
  for (int i = 0; i < 6; ++i) {
    backend->PumpMessages();
    backend->Present({pixels.data(), 800, 600, 800});
  }
  const int32_t elapsed = backend->ClockMs() - before;
  if (elapsed < 70) {
    std::fprintf(stderr, "sdl_smoke: 6 presents took %d ms, not paced to 60 Hz\n", elapsed);
    return 1;
  }
  backend->PushQuitForTest();
  if (backend->PumpMessages() != 0 || backend->input().closeRequest != kCloseRequested) {
    std::fprintf(stderr, "sdl_smoke: the quit did not set the close request\n");
    return 1;
  }
  if (backend->PumpMessages() != 0 || backend->input().closeRequest != kCloseRequested) return 1;
  if (DikFromSdlScancode(40 /* SDL_SCANCODE_RETURN */) != dik::kReturn) return 1;
  std::puts("sdl_smoke: ok");
  return 0;
}
