#include "platform/sdl/sdl_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/backend/pad_mapping.h"
#include "platform/backend/startup_marks.h"
#include "platform/messages/messages.h"
#include "platform/sdl/bare_display.h"
#include "platform/sdl/end_signals.h"
#ifdef __EMSCRIPTEN__
#include "platform/sdl/browser_page.h"
#endif
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/frame_scale.h"
#include "platform/sdl/present_choice.h"
#include "platform/sdl/response_timer.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/window_memory.h"

namespace tategaki {
namespace {

// Just over a frame: long enough for a wait that presents between its
// looks at the input to see the press.
constexpr uint64_t kMinimumHoldMs = 20;
// Long work pumps the window this often: input and signals are answered
// within a frame or so, at no cost to the work.
constexpr uint64_t kLongWorkEveryMs = 50;

// In a browser page input arrives only while the page is the browser's:
// a rest yields until its end, and the pump after it finds the input.
#ifdef __EMSCRIPTEN__
constexpr bool kInPage = true;
#else
constexpr bool kInPage = false;
#endif

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepUntilNs(int64_t deadline) {
#ifdef __EMSCRIPTEN__
  YieldToBrowserUntil(deadline);
#else
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
#endif
}

int BitIndex(int bit) {
  int index = 0;
  while (bit > 1) bit >>= 1, ++index;
  return index;
}

int ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    case SDL_BUTTON_X1: return 8;
    case SDL_BUTTON_X2: return 16;
    default: return 0;
  }
}

bool IsWindowKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  return scancode == SDL_SCANCODE_F11 || (scancode == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT));
}

}  // namespace

struct SdlBackend::Impl {
  SDL_Window* window = nullptr;
  // Without a renderer the frame is scaled here into the window's surface.
  SDL_Renderer* renderer = nullptr;
  FrameScaler scaler;
  std::optional<ResponseTimer> responses;  // with --profile
  std::vector<uint32_t> converted;  // the scaled frame, for a surface of another format
  std::pair<int, int> surfaceDrawnAt;  // the size the window's surface was last drawn whole at
  SDL_Texture* texture = nullptr;
  SDL_Texture* sharpTexture = nullptr;  // the whole multiple, for sharp scaling
  int sharpFactor = 0;
  int maxTextureSize = 0;
  ScaleMode scale = ScaleMode::kSharp;
  bool haveFrame = false;
  FramePacer pacer;
  // The frame the engine presented last, and the one on the display; they
  // differ while a frame dropped for lateness waits to be shown.
  std::vector<uint32_t> latest, shown;
  bool latestPending = false;
  int pumpsSincePresent = 0;
  // The engine's millisecond clock, from the steady clock, so that a rest
  // knows where within a millisecond its deadline falls.
  int64_t clockOriginNs = SteadyNs();
  uint64_t TicksMs() const { return static_cast<uint64_t>((SteadyNs() - clockOriginNs) / 1'000'000); }
  float wheelRemainder = 0;  // fractional wheel units not yet counted

  // The pointer as the window's own events last placed it, in window
  // coordinates; outside the window it stays where it was last seen.
  bool pointerSeen = false;
  double pointerX = 0, pointerY = 0;

  // Every press is held for at least kMinimumHoldMs: a click or key whose
  // press and release arrive together (a fast click, a touchpad's tap,
  // automation) is seen held by the engine's next look, then released,
  // so it counts exactly once. Release times by key, button bit and pad.
  std::array<uint64_t, 256> keyPressedAt{}, keyReleaseAt{};
  std::array<uint64_t, 8> buttonPressedAt{}, buttonReleaseAt{};
  // Game controllers and touch, mapped onto the pointer, buttons, wheel and
  // keys (which holds pad presses long enough by itself); the controllers
  // open, by their instance id.
  PadMapping pads;
  std::vector<std::pair<SDL_JoystickID, SDL_GameController*>> controllers;
  // Keys the window keeps for itself (Alt+Enter, F11), down until released.
  std::array<bool, SDL_NUM_SCANCODES> windowKeys{};

  std::string memoryPath;
  WindowMemory memory;
  std::string caption;          // the game's, given back after long work
  bool longWorkShown = false;   // the title says what long work is being done
  uint64_t nextLongWorkMs = 0;
  std::shared_ptr<SdlAudioOutput> audio = std::make_shared<SdlAudioOutput>();

  ~Impl() {
    audio->Stop();
    for (auto& controller : controllers) SDL_GameControllerClose(controller.second);
    if (window != nullptr && !memoryPath.empty()) {
      memory.fullscreen = Fullscreen();
      WriteWindowMemory(memoryPath, memory);
    }
    if (sharpTexture != nullptr) SDL_DestroyTexture(sharpTexture);
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // Fullscreen made by the back end itself, on a display without a window
  // manager (bare_display.h), and where the window was before.
  bool ownFullscreen = false;
  SDL_Point windowedAt{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED};

  bool Fullscreen() const {
#ifdef __EMSCRIPTEN__
    return PageFullscreen();
#else
    return ownFullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
#endif
  }

  // The window over the whole of its screen, or back where it was, with
  // no window manager to ask: the display's own resize then brings the
  // size change and the expose that draw the held frame again.
  void SetOwnFullscreen(bool on) {
    if (on) {
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) != 0) return;
      SDL_GetWindowPosition(window, &windowedAt.x, &windowedAt.y);
      ownFullscreen = true;
      SDL_SetWindowPosition(window, bounds.x, bounds.y);
      SDL_SetWindowSize(window, bounds.w, bounds.h);
    } else {
      ownFullscreen = false;
      SDL_SetWindowSize(window, memory.width, memory.height);
      SDL_SetWindowPosition(window, windowedAt.x, windowedAt.y);
    }
  }

  // The sharp mode's first pass: the frame scaled nearest to k x 800 by
  // k x 600. False when the renderer cannot draw into a texture that size.
  bool DrawSharpPass(int factor) {
    if (factor != sharpFactor || sharpTexture == nullptr) {
      if (sharpTexture != nullptr) SDL_DestroyTexture(sharpTexture);
      sharpTexture = nullptr;
      sharpFactor = factor;
      if (maxTextureSize > 0 && factor * kPictureWidth > maxTextureSize) return false;
      sharpTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                       factor * kPictureWidth, factor * kPictureHeight);
      if (sharpTexture == nullptr) return false;
      SDL_SetTextureScaleMode(sharpTexture, SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(renderer, sharpTexture) != 0) return false;
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return true;
  }

  // The renderer and the frame's texture; false, SDL saying why, when
  // either cannot be made.
  bool CreateRenderer() {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    maxTextureSize = std::min(info.max_texture_width, info.max_texture_height);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPictureWidth,
                                kPictureHeight);
    return texture != nullptr;
  }

  // The window's size in pixels, which may be more than its size in points.
  void OutputSize(int& width, int& height) const {
    width = height = 0;
    if (renderer != nullptr) {
      SDL_GetRendererOutputSize(renderer, &width, &height);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
      width = surface->w;
      height = surface->h;
    }
  }

  // Puts the engine's latest frame on the display.
  void ShowLatest() {
    if (renderer != nullptr) SDL_UpdateTexture(texture, nullptr, latest.data(), kPictureWidth * 4);
    shown = latest;
    latestPending = false;
#ifdef __EMSCRIPTEN__
    if (!haveFrame) FirstFrameShownInPage();
#endif
    const bool first = !haveFrame;
    haveFrame = true;
    Render();
    if (first) MarkStartup(kFirstFrameShown);
    if (responses) {
      if (const auto line = responses->FrameShown(SteadyNs())) std::fputs(line->c_str(), stderr);
    }
  }

  // Shows the last frame, scaled to the window as it is now.
  void Render() {
    if (renderer == nullptr) return RenderToSurface();
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    const FrameRect fit = FitPicture(width, height);
    const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
    SDL_Texture* source = texture;
    SDL_ScaleMode mode = scale == ScaleMode::kNearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
    if (scale == ScaleMode::kSharp) {
      const int factor = SharpFactor(width, height);
      if (fit.width == factor * kPictureWidth && fit.height == factor * kPictureHeight) {
        mode = SDL_ScaleModeNearest;  // a whole multiple: nothing to smooth
      } else if (factor > 1 && DrawSharpPass(factor)) {
        // (At a factor of 1 the first pass would copy the frame as it is.)
        source = sharpTexture;
      }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (source == texture) SDL_SetTextureScaleMode(texture, mode);
    SDL_RenderCopy(renderer, source, nullptr, &target);
    SDL_RenderPresent(renderer);
  }

  void RenderToSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || shown.empty()) return;
    const int width = surface->w, height = surface->h;
    const uint32_t format = surface->format->format;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
      scaler.Scale(shown.data(), static_cast<uint32_t*>(surface->pixels), width, height, surface->pitch / 4, scale);
    } else {
      converted.resize(static_cast<size_t>(width) * height);
      scaler.Scale(shown.data(), converted.data(), width, height, width, scale);
      SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, converted.data(), width * 4, format,
                        surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // The bars stay as they were drawn when the window took its size.
    if (surfaceDrawnAt != std::pair{width, height}) {
      SDL_UpdateWindowSurface(window);
      surfaceDrawnAt = {width, height};
    } else {
      const FrameRect fit = FitPicture(width, height);
      const SDL_Rect picture{fit.x, fit.y, fit.width, fit.height};
      SDL_UpdateWindowSurfaceRects(window, &picture, 1);
    }
  }

  void MapPointer(InputState& input) const {
    if (!pointerSeen) return;
    int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    OutputSize(outputWidth, outputHeight);
    if (windowWidth <= 0 || windowHeight <= 0) return;
    // Window coordinates are points; the output may have more pixels.
    const double x = pointerX * outputWidth / windowWidth, y = pointerY * outputHeight / windowHeight;
    const PicturePoint point = OutputToPicture(FitPicture(outputWidth, outputHeight), x, y);
    input.mouseX = point.x;
    input.mouseY = point.y;
  }

  void ToggleFullscreen() {
#ifdef __EMSCRIPTEN__
    TogglePageFullscreen();
#else
    if (!Fullscreen()) SDL_GetWindowSize(window, &memory.width, &memory.height);
    if (ownFullscreen || DisplayWithoutWindowManager()) return SetOwnFullscreen(!Fullscreen());
    SDL_SetWindowFullscreen(window, Fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
#endif
  }
};

std::unique_ptr<SdlBackend> SdlBackend::Create(const WindowOptions& options, std::string& error) {
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  const PresentPath present = ChoosePresentPath();
  // SDL would otherwise try OpenGL to decide how to back the window's
  // surface, loading the very stack the surface is there to avoid.
  if (present == PresentPath::kSurface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a GPU driver, Mesa's software rasteriser draws the scaled frame
  // on as many threads as there are cores, and takes them from the engine,
  // which must make its 60 frames a second: it gets half of them. (A
  // reader's own setting stands.)
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  setenv("LP_NUM_THREADS", std::to_string(cores / 2).c_str(), /*overwrite=*/0);
  // Touch is taken as touch (tap, long press, swipes), not as a mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // SDL would turn SIGINT and SIGTERM into the close box, which the
  // engine may ignore (in its menus and the backlog); ours end the run.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InstallEndSignalHandlers();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    error = Format(_("cannot open a window: no display (%s)"), SDL_GetError());
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // Game controllers are optional: without them only the pad's buttons are
  // missing from the any-input wait.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  impl->scale = options.scale;
  if (options.profile) impl->responses.emplace();
  impl->memoryPath = options.memoryPath;
  impl->memory = ReadWindowMemory(options.memoryPath);
  int scale = options.windowScale;
  SDL_Rect usable{};
  if (scale == 0 && !impl->memory.remembered && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = FirstWindowScale(usable.w, usable.h);
  }
  if (scale > 0) {
    impl->memory.width = kPictureWidth * scale;
    impl->memory.height = kPictureHeight * scale;
  }
  const bool fullscreen = options.fullscreen.value_or(impl->memory.fullscreen);
  const bool ownFullscreen = fullscreen && DisplayWithoutWindowManager();
  impl->window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, impl->memory.width,
                                  impl->memory.height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                      (fullscreen && !ownFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (impl->window == nullptr) {
    error = Format(_("cannot open a window: %s"), SDL_GetError());
    return nullptr;
  }
  if (ownFullscreen) impl->SetOwnFullscreen(true);
  if (present == PresentPath::kSurface ? SDL_GetWindowSurface(impl->window) == nullptr
                                       : !impl->CreateRenderer()) {
    error = Format(_("cannot draw into the window: %s"), SDL_GetError());
    return nullptr;
  }
  // An input method (IBus, Fcitx in kana mode) must never take Space,
  // Return or letters: the engine reads keys, not text.
  SDL_StopTextInput();
  SDL_ShowCursor(SDL_ENABLE);
  return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlBackend::~SdlBackend() = default;

void SdlBackend::Present(const Surface& frame) {
  Impl& impl = *impl_;
  // Nothing moves (a wait presenting the same page frame after frame): the
  // display keeps what it shows, and the machine rests until the frame's
  // time is over. The frame is compared with the last one the engine
  // presented, and copied only when it differs.
  const size_t pixels = static_cast<size_t>(kPictureWidth) * kPictureHeight;
  bool differs = impl.latest.size() != pixels;
  impl.latest.resize(pixels);
  for (int y = 0; y < kPictureHeight; ++y) {
    const uint32_t* row = frame.pixels + static_cast<ptrdiff_t>(y) * frame.pitch;
    uint32_t* out = impl.latest.data() + static_cast<ptrdiff_t>(y) * kPictureWidth;
    if (!differs && std::memcmp(out, row, kPictureWidth * 4) == 0) continue;
    differs = true;
    std::memcpy(out, row, kPictureWidth * 4);
  }
  if (differs) impl.latestPending = impl.latest != impl.shown;
  if (impl.latestPending && impl.responses) impl.responses->FrameMade(SteadyNs());
  FinishPresent();
}

void SdlBackend::PresentAgain(const Surface& frame) {
  if (impl_->latest.empty()) return Present(frame);
  FinishPresent();
}

void SdlBackend::FinishPresent() {
  Impl& impl = *impl_;
  if (impl.pacer.ShouldShow(SteadyNs(), impl.latestPending || !impl.haveFrame)) impl.ShowLatest();
  impl.pumpsSincePresent = 0;
  // The engine's next frame begins at its place on the 60 Hz clock,
  // whether the display waited for its vertical blank or not.
  SleepUntilNs(impl.pacer.FinishFrame(SteadyNs()));
}

int SdlBackend::PumpMessages() {
  Impl& impl = *impl_;
  if (EndSignalReceived()) throw BackendStopped{};
  // Long work is over once the engine pumps by itself again.
  if (impl.longWorkShown && impl.TicksMs() >= impl.nextLongWorkMs) {
    impl.longWorkShown = false;
    SDL_SetWindowTitle(impl.window, impl.caption.c_str());
  }
  // A frame dropped for lateness, and no other after it: it is shown now.
  if (impl.latestPending && impl.pumpsSincePresent > 0) impl.ShowLatest();
  ++impl.pumpsSincePresent;

  // The releases held back until their press has lasted long enough.
  const uint64_t pumpTicks = impl.TicksMs();
  for (int code = 0; code < 256; ++code) {
    if (impl.keyReleaseAt[code] != 0 && pumpTicks >= impl.keyReleaseAt[code]) {
      input_.keyboardKeys[code] = false;
      impl.keyReleaseAt[code] = 0;
    }
  }
  for (int index = 0; index < 8; ++index) {
    if (impl.buttonReleaseAt[index] != 0 && pumpTicks >= impl.buttonReleaseAt[index]) {
      input_.mouseButtons &= ~(1 << index);
      impl.buttonReleaseAt[index] = 0;
    }
  }
  input_.Combine();
  // The release time of a press made at `pressedAt`: 0 for now.
  auto releaseAt = [&](uint64_t pressedAt) {
    return pumpTicks < pressedAt + kMinimumHoldMs ? pressedAt + kMinimumHoldMs : 0;
  };

  bool redraw = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        input_.RequestClose();  // the close box asks; the engine decides
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: input_.RequestClose(); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: input_.active = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST: input_.active = false; break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!impl.Fullscreen()) impl.memory = {event.window.data1, event.window.data2, false, true};
            redraw = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED: redraw = true; break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Scancode scancode = event.key.keysym.scancode;
        const int code = DikFromSdlScancode(scancode);
        // Alt+Enter and F11 are the window's: the engine sees neither the
        // press nor the release. Only a fresh press is: Alt pressed while
        // Return is held makes the held key's repeats look like Alt+Enter,
        // and taking one would swallow the release the engine waits for.
        const bool engineHolds = code != 0 && input_.keyboardKeys[code] && impl.keyReleaseAt[code] == 0;
        if (down && !event.key.repeat && !engineHolds && IsWindowKey(event.key)) {
          impl.ToggleFullscreen();
          redraw = true;
          impl.windowKeys[scancode] = true;
          break;
        }
        if (impl.windowKeys[scancode]) {
          if (!down) impl.windowKeys[scancode] = false;
          break;
        }
        if (code == 0) break;
        if (down) {
          if (!input_.keyboardKeys[code] || impl.keyReleaseAt[code] != 0) impl.keyPressedAt[code] = pumpTicks;
          input_.keyboardKeys[code] = true;
          impl.keyReleaseAt[code] = 0;
        } else {
          if (impl.responses) impl.responses->Released(SteadyNs());
          impl.keyReleaseAt[code] = releaseAt(impl.keyPressedAt[code]);
          if (impl.keyReleaseAt[code] == 0) input_.keyboardKeys[code] = false;
        }
        input_.Combine();
        break;
      }
      case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;  // a finger's, taken as touch
        impl.pointerSeen = true;
        impl.pads.MouseMoved(input_);
        impl.pointerX = event.motion.x;
        impl.pointerY = event.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID) break;
        impl.pointerSeen = true;
        impl.pointerX = event.button.x;
        impl.pointerY = event.button.y;
        const int bit = ButtonBit(event.button.button);
        if (bit == 0) break;
        const int index = BitIndex(bit);
        if (event.type == SDL_MOUSEBUTTONDOWN) {
          input_.mouseButtons |= bit;
          impl.buttonPressedAt[index] = pumpTicks;
          impl.buttonReleaseAt[index] = 0;
        } else {
          if (impl.responses) impl.responses->Released(SteadyNs());
          impl.buttonReleaseAt[index] = releaseAt(impl.buttonPressedAt[index]);
          if (impl.buttonReleaseAt[index] == 0) input_.mouseButtons &= ~bit;
        }
        input_.Combine();
        break;
      }
      case SDL_MOUSEWHEEL: {
        // 120 units a notch; fractions of a unit wait for the next event.
        float y = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        const float units = y * kWheelUnitsPerNotch + impl.wheelRemainder;
        const float whole = std::trunc(units);
        impl.wheelRemainder = units - whole;
        input_.wheelTotal += static_cast<int>(whole);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
          impl.controllers.emplace_back(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)), pad);
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED: {
        // A pad unplugged with buttons down lets them go.
        for (auto it = impl.controllers.begin(); it != impl.controllers.end(); ++it) {
          if (it->first != event.cdevice.which) continue;
          SDL_GameControllerClose(it->second);
          impl.controllers.erase(it);
          break;
        }
        impl.pads.PadGone(event.cdevice.which, static_cast<int64_t>(pumpTicks), input_);
        // The sticks and triggers are shared by all pads: left alone while
        // another pad is still there.
        if (impl.controllers.empty()) {
          for (int a = 0; a < static_cast<int>(PadAxis::kCount); ++a) {
            impl.pads.Axis(static_cast<PadAxis>(a), 0, static_cast<int64_t>(pumpTicks), input_);
          }
        }
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (const char* name = SDL_GameControllerGetStringForButton(
                static_cast<SDL_GameControllerButton>(event.cbutton.button))) {
          if (const auto button = PadButtonFromName(name)) {
            impl.pads.Button(*button, event.type == SDL_CONTROLLERBUTTONDOWN, static_cast<int64_t>(pumpTicks),
                             input_, event.cbutton.which);
          }
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(event.caxis.axis))) {
          if (const auto axis = PadAxisFromName(name)) {
            impl.pads.Axis(*axis, event.caxis.value, static_cast<int64_t>(pumpTicks), input_);
          }
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Window fractions to the picture's, through the letterbox.
        int outputWidth = 0, outputHeight = 0;
        impl.OutputSize(outputWidth, outputHeight);
        if (outputWidth <= 0 || outputHeight <= 0) break;
        const PicturePoint point = OutputToPicture(FitPicture(outputWidth, outputHeight),
                                                   static_cast<double>(event.tfinger.x) * outputWidth, static_cast<double>(event.tfinger.y) * outputHeight);
        const TouchPhase phase = event.type == SDL_FINGERDOWN   ? TouchPhase::kDown
                                 : event.type == SDL_FINGERUP ? TouchPhase::kUp
                                                              : TouchPhase::kMove;
        impl.pads.Touch(phase, static_cast<int64_t>(event.tfinger.fingerId), point.x / 800.0, point.y / 600.0,
                        static_cast<int64_t>(pumpTicks), input_);
        break;
      }
      case SDL_AUDIODEVICEREMOVED:
        if (!event.adevice.iscapture) impl.audio->DeviceRemoved(event.adevice.which);
        break;
      case SDL_AUDIODEVICEADDED:
        if (!event.adevice.iscapture) impl.audio->DeviceAdded();
        break;
      default:
        break;
    }
  }
  // The pointer is the mouse's unless a pad or a finger placed it last.
  if (!impl.pads.PointerOwned()) impl.MapPointer(input_);
  impl.pads.Tick(static_cast<int64_t>(pumpTicks), input_);
  // The desktop asked for the window again (exposed, resized, restored,
  // moved between screens, fullscreen toggled): the last frame at once,
  // even while the engine waits without presenting.
  if (redraw && impl.haveFrame) impl.Render();
  return 0;
}

int32_t SdlBackend::ClockMs() { return static_cast<int32_t>(impl_->TicksMs() & 0x7FFFFFFF); }

void SdlBackend::Rest(std::optional<int32_t> untilMs) {
  Impl& impl = *impl_;
  if (EndSignalReceived()) return;
  const int64_t now = SteadyNs();
  // At the latest at the next tick of the frame clock: a pad's stick and
  // a signal are looked at once a frame while the engine waits.
  int64_t wake = impl.pacer.NextTick(now);
  if (untilMs) {
    const int64_t nowMs = (now - impl.clockOriginNs) / 1'000'000;
    const int64_t ms = MsUntil(*untilMs, nowMs);
    if (ms == 0) return;
    wake = std::min(wake, impl.clockOriginNs + (nowMs + ms) * 1'000'000);
  }
  // A quick press's release, held back until the press has lasted.
  for (const uint64_t at : impl.keyReleaseAt) {
    if (at != 0) wake = std::min(wake, impl.clockOriginNs + static_cast<int64_t>(at) * 1'000'000);
  }
  for (const uint64_t at : impl.buttonReleaseAt) {
    if (at != 0) wake = std::min(wake, impl.clockOriginNs + static_cast<int64_t>(at) * 1'000'000);
  }
  // Input wakes the wait; SDL counts its timeout in whole milliseconds, and
  // the rest of one is slept through.
  if (const int64_t ms = (wake - now) / 1'000'000; ms >= 1 && !kInPage) {
    if (SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) == 0) SleepUntilNs(wake);
  } else if (wake > now || kInPage) {
    SleepUntilNs(wake);
  }
  impl.pacer.Waited(SteadyNs());
}

void SdlBackend::SleepMs(int ms) {
  if (ms <= 0) return;
  SDL_Delay(static_cast<Uint32>(ms));
  // A sound played to its end sleeps between its looks: the frame after
  // it begins the clock afresh, as after a rest, instead of running late.
  impl_->pacer.Waited(SteadyNs());
}

LocalTime SdlBackend::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void SdlBackend::SetCaption(std::string_view caption) {
  impl_->caption = caption;
  if (!impl_->longWorkShown) SDL_SetWindowTitle(impl_->window, impl_->caption.c_str());
}

void SdlBackend::LongWork(std::string_view what, double spent) {
  Impl& impl = *impl_;
  const uint64_t now = impl.TicksMs();
  if (impl.longWorkShown && now < impl.nextLongWorkMs) return;
  impl.nextLongWorkMs = now + kLongWorkEveryMs;
  // The line goes in the title bar, which a window under a window manager
  // always shows; the picture is the game's.
  const int percent = static_cast<int>(std::clamp(spent, 0.0, 1.0) * 100);
  const std::string line = "tategaki: " + std::string(what) + " was made by another archiver; looking for its key (" +
                           std::to_string(percent) + " %)";
  SDL_SetWindowTitle(impl.window, line.c_str());
  impl.longWorkShown = true;
  PumpMessages();  // a signal ends the run from here
  if (input_.closeRequest != 0) throw BackendStopped{};
}

void SdlBackend::ReaderWaitBegins(const std::function<void()>& meanwhile) {
  if (kInPage) meanwhile();
}

void SdlBackend::ReaderWaitEnds() {
  if (impl_->responses) impl_->responses->WaitPassed(SteadyNs());
}

void SdlBackend::StartAudio(SoundSystem& sounds, KitLog& log) {
  impl_->audio->Start(sounds, log);
  // The kit may end before the window does: its mixer then stops the output
  // first, so neither the device nor the silent output pulls from it after.
  // Either may go first: the hook holds the output only while it lives.
  std::weak_ptr<SdlAudioOutput> output = impl_->audio;
  sounds.SetOutputStop([output] {
    if (auto live = output.lock()) live->Stop();
  });
}

void SdlBackend::PushQuitForTest() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

void SdlBackend::PushTouchForTest(TouchPhase phase, int64_t finger, double x, double y) {
  SDL_Event event{};
  event.type = phase == TouchPhase::kDown ? SDL_FINGERDOWN : phase == TouchPhase::kUp ? SDL_FINGERUP : SDL_FINGERMOTION;
  event.tfinger.touchId = 1;
  event.tfinger.fingerId = finger;
  event.tfinger.x = static_cast<float>(x);
  event.tfinger.y = static_cast<float>(y);
  event.tfinger.pressure = phase == TouchPhase::kUp ? 0.0f : 1.0f;
  SDL_PushEvent(&event);
}

uint64_t SdlBackend::NativeWindowForTest() {
#ifdef SDL_VIDEO_DRIVER_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(impl_->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
#else
  return 0;
#endif
}

}  // namespace tategaki
