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
  // An SDL_AUDIODEVICEADDED event for an output device (headphones plugged
  // back, a resume, the sound server restarted): a silent output opens the
  // default device again, and the mixer goes on there where it was.
  void DeviceAdded();
  // True while a device plays (not the silent clock).
  bool OnDevice() const { return device_ != 0; }
  uint32_t Device() const { return device_; }
  // Closes the device or ends the silent output; the mixer is no longer
  // pulled afterwards.
  void Stop();

 private:
  // The default device opened and playing; 0 (with SDL's reason) when none.
  uint32_t OpenDevice();
  void GoSilent(const std::string& why);
  void EndSilence();
  void SilentLoop();

  SoundSystem* sounds_ = nullptr;
  KitLog* log_ = nullptr;
  uint32_t device_ = 0;
  bool subsystem_ = false;
  std::thread silent_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool silentSaid_ = false;  // the log has said once that sound is off
};

}  // namespace tategaki
