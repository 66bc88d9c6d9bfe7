// The sound commands: the music and sound-effect channels, their plays and
// their volume ramps in 10 ms steps.
#include "commands/command.h"
#include "engine/waits.h"

namespace tategaki {
namespace {

// The effect branch of "wa2" and "mp2" counts on kPlayToEnd holding the call until the sound is
// over, as its ramp follows at once.
constexpr int kPlayToEnd = 0, kPlayInBackground = 1, kLoop = 3;

// Sets a channel's volume v = from, from + step, ... through `to` (either
// direction), waiting 10 ms after each.
void Ramp(Engine& engine, int sound, int from, int to, int step) {
  // The sign of step picks the end test, so step must not be 0. The value `to` is reached only if
  // step divides the distance: 1 to 253 by 3 gives 85 settings, about 850 ms.
  for (int v = from; step > 0 ? v <= to : v >= to; v += step) {
    engine.kit.sound.SetVolume(v, sound);
    WaitMs(engine, 10);
  }
}

// Loads without playing; the caller sets the volume and starts it. The old handle is deleted
// before its only record is overwritten.
void StartMusic(Engine& engine, const std::string& path) {
  EngineState& s = engine.s();
  s.CurrentBgmName.Set(path);
  engine.kit.sound.Delete(s.BgmHandle);
  s.BgmHandle = engine.kit.sound.Load(path);
}

void LoadEffect(Engine& engine, const std::string& path) {
  EngineState& s = engine.s();
  engine.kit.sound.Delete(s.SoundEffectHandle);
  s.SoundEffectHandle = engine.kit.sound.Load(path);
}

}  // namespace

void PlaySoundCommand(Engine& engine, Command& command) {
  EngineState& s = engine.s();
  SoundSystem& sound = engine.kit.sound;
  const std::string& kind = command.extension;
  // The first letter alone decides the file type, so "mp2" and "mp4" both read .mp3 files.
  const bool mp3 = kind[0] == 'm';
  command.path += mp3 ? "mp3" : "wav";
  if (!FileExists(engine, command.path)) {
    ReportMissing(engine, command.nameWithDot);
    return;
  }
  // The prefix is case-sensitive. "wa3", "wa4" and "mp4" ignore it and use the effect channel.
  const bool music = command.name.compare(0, 4, "BGM_") == 0;
  if (kind == "wav" || kind == "mp3") {
    PresentFrame(engine);
    if (music) {
      StartMusic(engine, command.path);
      sound.Play(s.BgmHandle, kLoop, true);
    } else {
      LoadEffect(engine, command.path);
      sound.Play(s.SoundEffectHandle, kPlayToEnd, true);
    }
  } else if (kind == "wa2" || kind == "mp2") {
    PresentFrame(engine);
    if (music) {
      StartMusic(engine, command.path);
      // Muted before it starts, so the music is not heard at full volume ahead of the ramp.
      sound.SetVolume(0, s.BgmHandle);
      sound.Play(s.BgmHandle, kLoop, true);
      if (kind == "wa2") {
        Ramp(engine, s.BgmHandle, 1, 255, 1);
      } else {
        Ramp(engine, s.BgmHandle, 1, 253, 3);  // the music ends at 253
      }
    } else {
      // An effect silences the music while it plays to its end, then the
      // music fades back in ("mp2" does as "wa2").
      LoadEffect(engine, command.path);
      // The music is muted, not stopped, so the ramp below only has to raise its volume again.
      sound.SetVolume(0, s.BgmHandle);
      sound.Play(s.SoundEffectHandle, kPlayToEnd, true);
      Ramp(engine, s.BgmHandle, 1, 255, 1);
    }
  } else if (kind == "wa3" || kind == "mp4") {
    PresentFrame(engine);
    LoadEffect(engine, command.path);
    sound.Play(s.SoundEffectHandle, kPlayInBackground, true);
  } else {  // "wa4"
    LoadEffect(engine, command.path);
    sound.SetVolume(0, s.SoundEffectHandle);
    sound.Play(s.SoundEffectHandle, kPlayInBackground, true);
    // The effect is already playing while this ramp holds the script for at least 2.55 seconds.
    Ramp(engine, s.SoundEffectHandle, 1, 255, 1);
  }
}

bool RunSoundCommand(Engine& engine, const std::string& name) {
  EngineState& s = engine.s();
  SoundSystem& sound = engine.kit.sound;
  if (name == "BGMvol_d") {
    PresentFrame(engine);
    // Starts from 255 whatever the current volume is, and "BGMvol_u" likewise starts from 170, so
    // the two work as a pair.
    Ramp(engine, s.BgmHandle, 255, 170, -1);
  } else if (name == "BGMvol_u") {
    PresentFrame(engine);
    Ramp(engine, s.BgmHandle, 170, 255, 1);
  } else if (name == "bgm_stop") {
    PresentFrame(engine);
    sound.Stop(s.BgmHandle);
    // CurrentBgmName is kept for saves, so it is cleared along with the stop. The handle stays
    // until StartMusic deletes it.
    s.CurrentBgmName.Set("");
  } else if (name == "bgm_fade") {
    PresentFrame(engine);
    Ramp(engine, s.BgmHandle, 255, 0, -1);
    sound.Stop(s.BgmHandle);
    s.CurrentBgmName.Set("");
  } else if (name == "sou_stop") {
    PresentFrame(engine);
    sound.Stop(s.SoundEffectHandle);
  } else if (name == "sou_fade") {
    PresentFrame(engine);
    Ramp(engine, s.SoundEffectHandle, 255, 0, -1);
    sound.Stop(s.SoundEffectHandle);
  } else {
    return false;
  }
  return true;
}

}  // namespace tategaki
