#include "platform/sdl/sdl_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <utility>

#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/window_memory.h"

namespace tategaki {
namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// Just over a frame: long enough for a wait that presents between its
// looks at the input to see the press.
constexpr uint64_t kMinimumHoldMs = 20;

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
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Texture* sharpTexture = nullptr;  // the whole multiple, for sharp scaling
  int sharpFactor = 0;
  int maxTextureSize = 0;
  ScaleMode scale = ScaleMode::kSharp;
  bool haveFrame = false;
  bool vsync = false;
  uint64_t lastPresentTicks = 0;
  bool pumpedSincePresent = false;
  uint64_t lastPumpTicks = 0;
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
  uint64_t padPressedAt = 0, padReleaseAt = 0;
  int padReleasesLater = 0;
  // Keys the window keeps for itself (Alt+Enter, F11), down until released.
  std::array<bool, SDL_NUM_SCANCODES> windowKeys{};

  std::string memoryPath;
  WindowMemory memory;
  std::shared_ptr<SdlAudioOutput> audio = std::make_shared<SdlAudioOutput>();

  ~Impl() {
    audio->Stop();
    if (window != nullptr && !memoryPath.empty()) {
      memory.fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      WriteWindowMemory(memoryPath, memory);
    }
    if (sharpTexture != nullptr) SDL_DestroyTexture(sharpTexture);
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  bool Fullscreen() const { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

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

  // Shows the last frame, scaled to the window as it is now.
  void Render() {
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
      } else if (DrawSharpPass(factor)) {
        source = sharpTexture;
      }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (source == texture) SDL_SetTextureScaleMode(texture, mode);
    SDL_RenderCopy(renderer, source, nullptr, &target);
    SDL_RenderPresent(renderer);
  }

  void MapPointer(InputState& input) const {
    if (!pointerSeen) return;
    int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    if (windowWidth <= 0 || windowHeight <= 0) return;
    // Window coordinates are points; the output may have more pixels.
    const double x = pointerX * outputWidth / windowWidth, y = pointerY * outputHeight / windowHeight;
    const PicturePoint point = OutputToPicture(FitPicture(outputWidth, outputHeight), x, y);
    input.mouseX = point.x;
    input.mouseY = point.y;
  }

  void ToggleFullscreen() {
    if (!Fullscreen()) SDL_GetWindowSize(window, &memory.width, &memory.height);
    SDL_SetWindowFullscreen(window, Fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
};

std::unique_ptr<SdlBackend> SdlBackend::Create(const WindowOptions& options, std::string& error) {
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    error = std::string("cannot open a window: no display (") + SDL_GetError() + ")";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // Game controllers are optional: without them only the pad's buttons are
  // missing from the any-input wait.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  impl->scale = options.scale;
  impl->memoryPath = options.memoryPath;
  impl->memory = ReadWindowMemory(options.memoryPath);
  if (options.windowScale > 0) {
    impl->memory.width = kPictureWidth * options.windowScale;
    impl->memory.height = kPictureHeight * options.windowScale;
  }
  const bool fullscreen = options.fullscreen.value_or(impl->memory.fullscreen);
  impl->window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, impl->memory.width,
                                  impl->memory.height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                      (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (impl->window == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (impl->renderer == nullptr) impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (impl->renderer == nullptr) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(impl->renderer, &info);
  impl->maxTextureSize = std::min(info.max_texture_width, info.max_texture_height);
  // Software renderers and virtual displays do not wait for a vertical
  // blank; presents are then paced by the clock instead.
  impl->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
  impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    kPictureWidth, kPictureHeight);
  if (impl->texture == nullptr) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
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
  SDL_UpdateTexture(impl_->texture, nullptr, frame.pixels, frame.pitch * 4);
  impl_->haveFrame = true;
  impl_->Render();
  impl_->pumpedSincePresent = false;
  // Without vsync, hold each frame to a 60th of a second so fades keep
  // their length.
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  const auto frameTicks = static_cast<uint64_t>(static_cast<double>(frequency) * kFrameMs / 1000.0);
  uint64_t now = SDL_GetPerformanceCounter();
  if (!impl_->vsync && impl_->lastPresentTicks != 0) {
    const uint64_t due = impl_->lastPresentTicks + frameTicks;
    while (now < due) {
      const double leftMs = static_cast<double>(due - now) * 1000.0 / static_cast<double>(frequency);
      if (leftMs > 2) SDL_Delay(static_cast<Uint32>(leftMs - 1));
      now = SDL_GetPerformanceCounter();
    }
    // A frame that came late starts the next period from now, not earlier.
    impl_->lastPresentTicks = now - due > frameTicks ? now : due;
  } else {
    impl_->lastPresentTicks = now;
  }
}

int SdlBackend::PumpMessages() {
  Impl& impl = *impl_;
  // The engine's waits poll the pump with no present between (a page wait
  // looks at the buttons until they change). Such polling yields the core
  // for a millisecond at most, so a waiting game does not spin a whole CPU;
  // every wait is measured on the clock, so none gets longer.
  const uint64_t now = SDL_GetTicks64();
  if (impl.pumpedSincePresent && now == impl.lastPumpTicks) SDL_Delay(1);
  impl.pumpedSincePresent = true;
  impl.lastPumpTicks = SDL_GetTicks64();

  // The releases held back until their press has lasted long enough.
  const uint64_t pumpTicks = impl.lastPumpTicks;
  for (int code = 0; code < 256; ++code) {
    if (impl.keyReleaseAt[code] != 0 && pumpTicks >= impl.keyReleaseAt[code]) {
      input_.keys[code] = false;
      impl.keyReleaseAt[code] = 0;
    }
  }
  for (int index = 0; index < 8; ++index) {
    if (impl.buttonReleaseAt[index] != 0 && pumpTicks >= impl.buttonReleaseAt[index]) {
      input_.buttons &= ~(1 << index);
      impl.buttonReleaseAt[index] = 0;
    }
  }
  if (impl.padReleasesLater > 0 && pumpTicks >= impl.padReleaseAt) {
    input_.padButtonsHeld = std::max(0, input_.padButtonsHeld - impl.padReleasesLater);
    impl.padReleasesLater = 0;
  }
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
            if (!impl.Fullscreen()) impl.memory = {event.window.data1, event.window.data2, false};
            redraw = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_RESIZED: redraw = true; break;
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
        const bool engineHolds = code != 0 && input_.keys[code] && impl.keyReleaseAt[code] == 0;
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
          if (!input_.keys[code] || impl.keyReleaseAt[code] != 0) impl.keyPressedAt[code] = pumpTicks;
          input_.keys[code] = true;
          impl.keyReleaseAt[code] = 0;
        } else {
          impl.keyReleaseAt[code] = releaseAt(impl.keyPressedAt[code]);
          if (impl.keyReleaseAt[code] == 0) input_.keys[code] = false;
        }
        break;
      }
      case SDL_MOUSEMOTION:
        impl.pointerSeen = true;
        impl.pointerX = event.motion.x;
        impl.pointerY = event.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        impl.pointerSeen = true;
        impl.pointerX = event.button.x;
        impl.pointerY = event.button.y;
        const int bit = ButtonBit(event.button.button);
        if (bit == 0) break;
        const int index = BitIndex(bit);
        if (event.type == SDL_MOUSEBUTTONDOWN) {
          input_.buttons |= bit;
          impl.buttonPressedAt[index] = pumpTicks;
          impl.buttonReleaseAt[index] = 0;
        } else {
          impl.buttonReleaseAt[index] = releaseAt(impl.buttonPressedAt[index]);
          if (impl.buttonReleaseAt[index] == 0) input_.buttons &= ~bit;
        }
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
        SDL_GameControllerOpen(event.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        ++input_.padButtonsHeld;
        impl.padPressedAt = pumpTicks;
        break;
      case SDL_CONTROLLERBUTTONUP:
        if (const uint64_t at = releaseAt(impl.padPressedAt); at != 0) {
          ++impl.padReleasesLater;
          impl.padReleaseAt = at;
        } else if (input_.padButtonsHeld > 0) {
          --input_.padButtonsHeld;
        }
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (!event.adevice.iscapture) impl.audio->DeviceRemoved(event.adevice.which);
        break;
      default:
        break;
    }
  }
  impl.MapPointer(input_);
  // The desktop asked for the window again (exposed, resized, restored,
  // fullscreen toggled): the last frame at once, even while the engine
  // waits without presenting.
  if (redraw && impl.haveFrame) impl.Render();
  return 0;
}

int32_t SdlBackend::ClockMs() { return static_cast<int32_t>(SDL_GetTicks64() & 0x7FFFFFFF); }

void SdlBackend::SleepMs(int ms) {
  if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
}

LocalTime SdlBackend::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void SdlBackend::SetCaption(std::string_view caption) {
  SDL_SetWindowTitle(impl_->window, std::string(caption).c_str());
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

uint64_t SdlBackend::NativeWindowForTest() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(impl_->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace tategaki
