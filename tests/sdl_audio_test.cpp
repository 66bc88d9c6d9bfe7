// The sdl back end's audio output when its device goes away and comes back
// (headphones replugged, suspend and resume, the sound server restarted),
// driven by the device events SDL would send, on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sdl/sdl_audio.h"
#include "platform/sound/sound_decode.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

using namespace std::chrono_literals;

int Count(const KitLog& log, const std::string& words) {
  int count = 0;
  for (const std::string& line : log.Lines()) count += line.find(words) != std::string::npos;
  return count;
}

TEST(SdlAudio, TheSoundComesBackMidTrackWhenADeviceAppears) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::TempDir dir;
  std::vector<int16_t> samples(48000 * 10, 1000);
  dir.Write("data/long.wav", EncodeWav16(samples, 48000, 1));
  KitLog log;
  FileReader files(log, dir.path());
  SoundSystem sounds(files, log);
  {
    SdlAudioOutput output;
    output.Start(sounds, log);
    if (!output.OnDevice()) GTEST_SKIP() << "SDL's dummy audio driver does not open";
    const int sound = sounds.Load("data/long.wav");
    ASSERT_GT(sound, 0);
    sounds.Play(sound, 1, true);

    // The track moves on within a few seconds: on a loaded machine the
    // device's thread (or the silent clock's) may wait its turn a while.
    double reached = 0;
    auto movesOnFrom = [&](double from) {
      for (int i = 0; i < 250; ++i) {
        std::this_thread::sleep_for(20ms);
        reached = sounds.PositionOf(sound, 0);
        if (reached > from) return true;
      }
      return false;
    };
    ASSERT_TRUE(movesOnFrom(48000 * 0.2)) << "the track plays on the device";
    for (int round = 0; round < 2; ++round) {
      output.DeviceRemoved(output.Device());
      EXPECT_FALSE(output.OnDevice());
      const double gone = sounds.PositionOf(sound, 0);
      EXPECT_TRUE(movesOnFrom(gone)) << "the silent clock goes on with the track";
      output.DeviceAdded();
      EXPECT_TRUE(output.OnDevice()) << "the device that came back is used";
      const double back = sounds.PositionOf(sound, 0);
      EXPECT_GE(back, reached) << "mid-track where the silent clock was, not from the start";
      EXPECT_GT(back, 48000 * 0.2) << "mid-track, not from the start";
      EXPECT_TRUE(movesOnFrom(back)) << "and plays on there, from " << back;
      output.DeviceAdded();  // another device: the one in use stays
      EXPECT_TRUE(output.OnDevice());
    }
    EXPECT_EQ(Count(log, "sound is off"), 2);
    EXPECT_EQ(Count(log, "sound is on again"), 2);
  }
}

}  // namespace
}  // namespace tategaki
