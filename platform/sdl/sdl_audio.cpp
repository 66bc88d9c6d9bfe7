#include "platform/sdl/sdl_audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/files/threads_available.h"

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
  // (Without a decoder thread the mixer decodes what it needs itself.)
  sounds.SetWaitForDecoder(!kThreadsAvailable);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    GoSilent(std::string("no audio driver could start (") + SDL_GetError() + ")");
    return;
  }
  subsystem_ = true;
  device_ = OpenDevice();
  if (device_ == 0) GoSilent(std::string("no audio device opens (") + SDL_GetError() + ")");
}

uint32_t SdlAudioOutput::OpenDevice() {
  SDL_AudioSpec wanted{}, got{};
  wanted.freq = kMixRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  wanted.callback = FeedDevice;
  wanted.userdata = sounds_;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device != 0) SDL_PauseAudioDevice(device, 0);
  return device;
}

void SdlAudioOutput::DeviceAdded() {
  if (!subsystem_ || device_ != 0 || sounds_ == nullptr) return;
  // The silent clock stops before the device starts: the mixer is pulled
  // by one of them at a time.
  EndSilence();
  device_ = OpenDevice();
  if (device_ == 0) {
    GoSilent("");  // the device that came cannot be opened: silent as before
    return;
  }
  if (log_ != nullptr) log_->Line("sound is on again: an audio device came back");
  silentSaid_ = false;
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
  EndSilence();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

void SdlAudioOutput::EndSilence() {
  if (!silent_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  silent_.join();
  stopping_ = false;
}

void SdlAudioOutput::GoSilent(const std::string& why) {
  if (log_ != nullptr && !why.empty() && !silentSaid_) {
    log_->Line("sound is off: " + why + "; sounds play silently on the clock");
    silentSaid_ = true;
  }
  // (Without threads, in a browser that has no Web Audio, sounds stay
  // where they are: a page there has no clock to play them on.)
  if (!silent_.joinable() && kThreadsAvailable) silent_ = std::thread([this] { SilentLoop(); });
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
