// The sdl back end's audio output: an audio device fed by the mixer, or,
// when no device opens (no sound card, no sound server, a busy device) or
// the device goes away while playing, a silent output that pulls the mixer
// on the clock and throws its samples away. Either way the mixer keeps
// time: a sound played to its end lasts its length and fades run as usual.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/files/kit_log.h"
#include "platform/sound/sound_system.h"

namespace tategaki {

class SdlAudioOutput {
 public:
  SdlAudioOutput() = default;
  ~SdlAudioOutput() { Stop(); }
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // Opens the default device, or goes silent saying why in the kit log.
  void Start(SoundSystem& sounds, KitLog& log);
  // An SDL_AUDIODEVICEREMOVED event for output device `device`: when it is
  // ours, the output goes silent from here on.
  void DeviceRemoved(uint32_t device);
  // Closes the device or ends the silent output; the mixer is no longer
  // pulled afterwards.
  void Stop();

 private:
  void GoSilent(const std::string& why);
  void SilentLoop();

  SoundSystem* sounds_ = nullptr;
  KitLog* log_ = nullptr;
  uint32_t device_ = 0;
  bool subsystem_ = false;
  std::thread silent_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace tategaki
