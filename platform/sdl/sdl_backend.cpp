#include "platform/sdl/sdl_backend.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <ctime>
#include <utility>

#include "platform/backend/dik.h"

namespace tategaki {
namespace {

// SDL scancodes (USB positions) to DirectInput scan codes (PC/AT set 1),
// for the whole of a 101/106/109 key keyboard.
constexpr std::pair<SDL_Scancode, int> kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // katakana/hiragana (Kana)
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro, backslash-underscore
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan (Convert)
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan (NoConvert)
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_LANG5, 0x94},  // zenkaku/hankaku (Kanji)
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
};

constexpr double kFrameMs = 1000.0 / 60.0;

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

void FeedAudio(void* user, Uint8* stream, int length) {
  auto* sounds = static_cast<SoundSystem*>(user);
  sounds->Mix(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / (2 * sizeof(float)));
}

}  // namespace

int DikFromSdlScancode(int scancode) {
  for (const auto& [sdl, code] : kKeys) {
    if (sdl == scancode) return code;
  }
  return 0;
}

struct SdlBackend::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_AudioDeviceID audio = 0;
  bool vsync = false;
  uint64_t lastPresentTicks = 0;
  bool pumpedSincePresent = false;
  uint64_t lastPumpTicks = 0;
  float wheelRemainder = 0;  // fractional wheel units not yet counted
  ~Impl() {
    if (audio != 0) SDL_CloseAudioDevice(audio);
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

std::unique_ptr<SdlBackend> SdlBackend::Create(std::string& error) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER | SDL_INIT_TIMER) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
  // Software renderers and virtual displays do not wait for a vertical
  // blank; presents are then paced by the clock instead.
  impl->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
  SDL_RenderSetLogicalSize(impl->renderer, 800, 600);  // letterboxed, aspect kept
  impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 800, 600);
  if (impl->texture == nullptr) {
    error = std::string("cannot draw into the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_ShowCursor(SDL_ENABLE);
  return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlBackend::~SdlBackend() = default;

void SdlBackend::Present(const Surface& frame) {
  SDL_UpdateTexture(impl_->texture, nullptr, frame.pixels, frame.pitch * 4);
  SDL_SetRenderDrawColor(impl_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(impl_->renderer);
  SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, nullptr);
  SDL_RenderPresent(impl_->renderer);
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
  // The engine's waits poll the pump with no present between (a page wait
  // looks at the buttons until they change). Such polling yields the core
  // for a millisecond at most, so a waiting game does not spin a whole CPU;
  // every wait is measured on the clock, so none gets longer.
  const uint64_t now = SDL_GetTicks64();
  if (impl_->pumpedSincePresent && now == impl_->lastPumpTicks) SDL_Delay(1);
  impl_->pumpedSincePresent = true;
  impl_->lastPumpTicks = SDL_GetTicks64();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        input_.RequestClose();  // the close box asks; the engine decides
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) input_.RequestClose();
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) input_.active = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input_.active = false;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Scancode scancode = event.key.keysym.scancode;
        if (down && !event.key.repeat &&
            (scancode == SDL_SCANCODE_F11 ||
             (scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT)))) {
          const bool fullscreen = SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
          SDL_SetWindowFullscreen(impl_->window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        if (const int code = DikFromSdlScancode(scancode); code != 0) input_.keys[code] = down;
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        input_.buttons |= ButtonBit(event.button.button);
        break;
      case SDL_MOUSEBUTTONUP:
        input_.buttons &= ~ButtonBit(event.button.button);
        break;
      case SDL_MOUSEWHEEL: {
        // 120 units a notch; fractions of a unit wait for the next event.
        float y = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        const float units = y * kWheelUnitsPerNotch + impl_->wheelRemainder;
        const float whole = std::trunc(units);
        impl_->wheelRemainder = units - whole;
        input_.wheelTotal += static_cast<int>(whole);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        SDL_GameControllerOpen(event.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        ++input_.padButtonsHeld;
        break;
      case SDL_CONTROLLERBUTTONUP:
        if (input_.padButtonsHeld > 0) --input_.padButtonsHeld;
        break;
      default:
        break;
    }
  }
  // The pointer in 800x600 coordinates, also outside the window.
  int globalX = 0, globalY = 0, windowX = 0, windowY = 0;
  SDL_GetGlobalMouseState(&globalX, &globalY);
  SDL_GetWindowPosition(impl_->window, &windowX, &windowY);
  float logicalX = 0, logicalY = 0;
  SDL_RenderWindowToLogical(impl_->renderer, globalX - windowX, globalY - windowY, &logicalX, &logicalY);
  input_.mouseX = static_cast<int>(std::floor(logicalX));
  input_.mouseY = static_cast<int>(std::floor(logicalY));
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

void SdlBackend::StartAudio(SoundSystem& sounds) {
  SDL_AudioSpec wanted{}, got{};
  wanted.freq = kMixRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  wanted.callback = FeedAudio;
  wanted.userdata = &sounds;
  impl_->audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (impl_->audio != 0) SDL_PauseAudioDevice(impl_->audio, 0);
}

void SdlBackend::PushQuitForTest() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

}  // namespace tategaki
