#include "platform/sdl/sdl_audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tategaki {
namespace {

void FeedDevice(void* user, Uint8* stream, int length) {
  auto* sounds = static_cast<SoundSystem*>(user);
  sounds->Mix(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / (2 * sizeof(float)));
}

}  // namespace

void SdlAudioOutput::Start(SoundSystem& sounds, KitLog& log) {
  Stop();
  sounds_ = &sounds;
  log_ = &log;
  stopping_ = false;
  // A device, or the silent clock standing in for one, keeps real time: it
  // must never wait for the decoder.
  sounds.SetWaitForDecoder(false);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    GoSilent(std::string("no audio driver could start (") + SDL_GetError() + ")");
    return;
  }
  subsystem_ = true;
  SDL_AudioSpec wanted{}, got{};
  wanted.freq = kMixRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  wanted.callback = FeedDevice;
  wanted.userdata = &sounds;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device_ == 0) {
    GoSilent(std::string("no audio device opens (") + SDL_GetError() + ")");
    return;
  }
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::DeviceRemoved(uint32_t device) {
  if (device == 0 || device != device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  GoSilent("the audio device went away");
}

void SdlAudioOutput::Stop() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (silent_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    silent_.join();
  }
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

void SdlAudioOutput::GoSilent(const std::string& why) {
  if (log_ != nullptr) log_->Line("sound is off: " + why + "; sounds play silently on the clock");
  if (!silent_.joinable()) silent_ = std::thread([this] { SilentLoop(); });
}

void SdlAudioOutput::SilentLoop() {
  // Mixes exactly as many frames as a device would have taken by now, in
  // blocks of a device's size, every few milliseconds.
  using Clock = std::chrono::steady_clock;
  constexpr size_t kBlock = 1024;
  std::vector<float> scratch(kBlock * 2);
  const auto start = Clock::now();
  uint64_t mixed = 0;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    const auto due = static_cast<uint64_t>(elapsed) * kMixRate / 1000000;
    lock.unlock();
    while (mixed < due) {
      const size_t frames = static_cast<size_t>(std::min<uint64_t>(kBlock, due - mixed));
      sounds_->Mix(scratch.data(), frames);
      mixed += frames;
    }
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stopping_; });
  }
}

}  // namespace tategaki
