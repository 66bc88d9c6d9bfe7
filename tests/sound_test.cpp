// Sound: the volume law, decoding by content, the three buffers, the play
// types, and the mixed output, in virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/headless/headless_backend.h"
#include "platform/kit/kit.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

// A sine with the same value in every channel of a frame, interleaved. Its peak of 12000 is
// 12000/32768, about 0.366, once mixed at full volume, the level the peak tests below start from.
std::vector<int16_t> Tone(int rate, int channels, double seconds, double hertz = 440) {
  std::vector<int16_t> samples;
  const int frames = static_cast<int>(rate * seconds);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      samples.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * hertz * i / rate)));
    }
  }
  return samples;
}

TEST(VolumeLaw, TheTableOfTheKit) {
  struct Case {
    int v, hundredthsDb;
  };
  // The values step down to a floor of -10000, which 2, 1, 0 and a negative volume all share.
  for (const Case& c : {Case{255, 0}, Case{170, -880}, Case{128, -1496}, Case{64, -3001}, Case{10, -7032},
                        Case{3, -9647}, Case{2, -10000}, Case{1, -10000}, Case{0, -10000}, Case{-5, -10000}}) {
    EXPECT_EQ(VolumeToHundredthsDb(c.v), c.hundredthsDb) << c.v;
  }
  // Hundredths of a decibel become a gain of 10^(h/2000), so -880 gives 10^-0.44, about 0.363. The
  // floor must be exactly 0, where the formula would give 0.00001.
  EXPECT_NEAR(GainOf(-880), std::pow(10.0, -0.44), 1e-6);
  EXPECT_EQ(GainOf(-10000), 0.0f);
  EXPECT_EQ(GainOf(0), 1.0f);
}

// Each test gets its own directory, virtual clock and kit. The order of the fields matters: the
// kit is built on the backend and the directory's path, and is destroyed before them. Time passes
// only when a test sleeps on the backend or a play waits through the pump, while PeakOver draws
// audio from the mixer directly.
class SoundTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  HeadlessBackend backend{HeadlessOptions{}};
  Kit kit{backend, dir.path()};

  void SetUp() override {
    kit.sound.SetPump(&backend);
    backend.StartAudio(kit.sound, kit.log);
  }
  int LoadTone(const std::string& name, double seconds, int rate = 22050, int channels = 1) {
    dir.Write(name, EncodeWav16(Tone(rate, channels, seconds), rate, channels));
    return kit.sound.Load(name);
  }
  // Peak of the audio mixed from now over `ms` milliseconds.
  float PeakOver(int ms) {
    // The division comes before the doubling, so the buffer holds whole stereo frames. Mixing uses
    // the audio up: two calls in a row hear two consecutive stretches, which lets a test throw
    // away a volume ramp first.
    std::vector<float> mixed(static_cast<size_t>(kMixRate) * ms / 1000 * 2);
    kit.sound.Mix(mixed.data(), mixed.size() / 2);
    float peak = 0;
    for (float v : mixed) peak = std::max(peak, std::abs(v));
    return peak;
  }
};

TEST_F(SoundTest, AFourthPlayRestartsTheFirstBuffer) {
  const int sound = LoadTone("se.wav", 2.0);
  ASSERT_GT(sound, 0);
  for (int i = 0; i < 3; ++i) {
    kit.sound.Play(sound, 1, true);
    backend.SleepMs(100);
  }
  kit.sound.Play(sound, 1, true);  // buffer 0 again, from the start
  backend.SleepMs(10);
  // The plays start at 0, 100, 200 and 300 ms and the positions are read at 310 ms. Buffer 0,
  // restarted, is 10 ms in, buffer 1 is 210 ms in and buffer 2 is 110 ms in, hence first < third <
  // second. Positions count frames of the source at 22050 Hz, so 210 ms is about 4630, give or
  // take 5 ms.
  const double first = kit.sound.PositionOf(sound, 0), second = kit.sound.PositionOf(sound, 1),
               third = kit.sound.PositionOf(sound, 2);
  EXPECT_LT(first, third);
  EXPECT_LT(third, second);
  EXPECT_NEAR(second, 22050 * 0.21, 22050 * 0.005);
  EXPECT_NEAR(first, 22050 * 0.01, 22050 * 0.005);
}

TEST_F(SoundTest, PlayTypeZeroWaitsForTheEndInVirtualTime) {
  const int sound = LoadTone("wait.wav", 0.75);
  const int32_t before = backend.ClockMs();
  EXPECT_EQ(kit.sound.Play(sound, 0, true), 0);
  // Play returns only after the tone's 0.75 s have passed on the backend's clock, with 3 ms
  // allowed for rounding to the clock's steps.
  EXPECT_NEAR(backend.ClockMs() - before, 750, 3);
  EXPECT_EQ(kit.sound.IsPlaying(sound), 0);
}

TEST_F(SoundTest, PlayTypeZeroEndsWhenTheWindowIsClosed) {
  HeadlessOptions options;
  options.quietMs = 100;  // the close box at 100 ms, the end of the kit a minute later
  HeadlessBackend ending(options);
  Kit other(ending, dir.path());
  other.sound.SetPump(&ending);
  ending.StartAudio(other.sound, other.log);
  // Two minutes of tone outlast both the close box and the end of the kit, so a wait that ends
  // before 150 ms can't have ended because the sound ran out.
  dir.Write("long.wav", EncodeWav16(Tone(8000, 1, 120.0), 8000, 1));
  const int sound = other.sound.Load("long.wav");
  other.sound.Play(sound, 0, true);
  EXPECT_LT(ending.ClockMs(), 150) << "the close box ends the wait, not the end of the kit";
  EXPECT_EQ(ending.input().closeRequest, kCloseRequested);
}

TEST_F(SoundTest, ALoopStoppedAndPlayedAgainStartsFromItsBeginning) {
  const int sound = LoadTone("bgm.wav", 0.3);
  kit.sound.Play(sound, 3, true);
  backend.SleepMs(700);  // more than twice round
  EXPECT_EQ(kit.sound.IsPlaying(sound), 1) << "only type 3 loops, and it does";
  kit.sound.Stop(sound);
  EXPECT_EQ(kit.sound.IsPlaying(sound), 0);
  kit.sound.Play(sound, 3, true);
  // No virtual time passes between the play and this reading, so the position must be exactly zero
  // and not merely small.
  EXPECT_EQ(kit.sound.PositionOf(sound, 1), 0.0);
  const int once = LoadTone("once.wav", 0.3);
  kit.sound.Play(once, 1, true);
  backend.SleepMs(400);
  EXPECT_EQ(kit.sound.IsPlaying(once), 0) << "type 1 plays once";
}

TEST_F(SoundTest, VolumeSetsTheLevelForLaterPlaysToo) {
  const int sound = LoadTone("v.wav", 1.0);
  kit.sound.SetVolume(0, sound);
  kit.sound.Play(sound, 1, true);
  // The new level is reached by a ramp, so the first 20 ms are mixed and dropped. Without this the
  // exact zero expected below would fail on the ramp's tail.
  PeakOver(20);  // the ramp from the old level
  EXPECT_EQ(PeakOver(50), 0.0f);
  kit.sound.SetVolume(128, sound);
  PeakOver(20);
  // Volume 128 is -1496 hundredths of a decibel, a gain of about 0.179, and 0.366 times that is
  // about 0.065. The 50 ms window holds 22 cycles of the tone, enough to meet its peak.
  EXPECT_NEAR(PeakOver(50), 12000.0 / 32768 * std::pow(10.0, -1496 / 2000.0), 0.01);
  // Loaded sounds have numbers above zero, so -1, 0 and a number never given out must all be
  // answered with -1.
  EXPECT_EQ(kit.sound.Play(-1, 1, true), -1);
  EXPECT_EQ(kit.sound.SetVolume(100, 12345), -1);
  EXPECT_EQ(kit.sound.Stop(0), -1);
}

TEST_F(SoundTest, WaveFilesOfEveryLayoutDecode) {
  // Builds a WAVE file with a plain 16-byte format chunk. The RIFF size stays zero, also in the
  // files that must load, so the loader may not depend on it.
  auto wav = [](uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data,
                bool extraChunk) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    auto put = [&b](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    if (extraChunk) {
      b.insert(b.end(), {'L', 'I', 'S', 'T'});
      // The size says 3 but four bytes follow, because RIFF pads odd chunks to an even length. A
      // reader that forgets the padding looks for the next chunk one byte too early and never
      // finds the format.
      put(3, 4);
      b.insert(b.end(), {'a', 'b', 'c', 0});  // odd size, padded
    }
    b.insert(b.end(), {'f', 'm', 't', ' '});
    put(16, 4);
    put(format, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * bits / 8, 4);
    // Whole-number division: 16-bit stereo would give 4, but the 4-bit ADPCM case gives 0, a block
    // size no decoder can use.
    put(channels * bits / 8, 2);
    put(bits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(static_cast<uint32_t>(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool loads;
  };
  // Counts are in bytes: 3 * 200 is 100 stereo frames of 24 bits. Only `pcm8` is given a value,
  // 100 bytes of 200; the PCM buffers of 24 and 32 bits stay zero, as this test asks whether a
  // file loads and not how it sounds.
  std::vector<uint8_t> float32(4 * 100), float64(8 * 100), pcm24(3 * 200), pcm32(4 * 100), pcm8(100, 200);
  for (int i = 0; i < 100; ++i) {
    const float f = 0.5f;
    const double d = -0.25;
    std::memcpy(&float32[4 * i], &f, 4);
    std::memcpy(&float64[8 * i], &d, 8);
  }
  const Case cases[] = {
      {"8-bit", wav(1, 1, 8000, 8, pcm8, false), true},
      {"24-bit stereo", wav(1, 2, 44100, 24, pcm24, false), true},
      {"32-bit", wav(1, 1, 44100, 32, pcm32, false), true},
      {"float 32", wav(3, 1, 48000, 32, float32, false), true},
      {"float 64", wav(3, 1, 48000, 64, float64, false), true},
      {"an odd chunk before fmt", wav(1, 1, 8000, 8, pcm8, true), true},
      {"truncated data plays what is there", [&] { const auto f = wav(1, 1, 8000, 8, pcm8, false); return std::vector<uint8_t>(f.begin(), f.end() - 50); }(), true},
      {"ADPCM without its codec fields", wav(2, 1, 8000, 4, pcm8, false), false},
      {"six channels", wav(1, 6, 8000, 16, std::vector<uint8_t>(120), false), false},
      {"not a sound", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, false},
      {"an MP3-like start with nothing after", {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Files are numbered by their place in the table, and the log check below relies on w9.wav
    // being the "not a sound" case. A case added before that one shifts the number.
    const std::string name = "w" + std::to_string(n++) + ".wav";
    dir.Write(name, c.file);
    EXPECT_EQ(kit.sound.Load(name) > 0, c.loads) << c.what;
  }
  // A file that cannot be decoded is named in the kit's log once, with why.
  kit.sound.Load("w9.wav");
  const auto lines = kit.log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "sound not loaded: w9.wav: not a sound file (RIFF WAVE, Ogg Vorbis or MP3)"),
            1);
}

TEST_F(SoundTest, RealFilesFromTheSystemDecode) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"/usr/share/sounds/alsa", "/usr/share/sounds/freedesktop/stereo"}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  }
  if (files.empty()) GTEST_SKIP() << "alsa-utils and sound-theme-freedesktop are not installed";
  // A reader rooted at / lets the absolute paths found above be loaded like any game file.
  FileReader absolute(kit.log, "/");
  SoundSystem sounds(absolute, kit.log);
  for (const auto& file : files) {
    const int sound = sounds.Load(file.string());
    ASSERT_GT(sound, 0) << file;
    // All the files play together and one second is mixed once, so the peak shows that something
    // was heard, not that each file was.
    sounds.Play(sound, 1, true);
  }
  std::vector<float> mixed(48000 * 2);
  sounds.Mix(mixed.data(), 48000);
  float peak = 0;
  for (float v : mixed) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.01f);
}

// Every load of a good Ogg Vorbis file gives back all it took once deleted;
// a damaged one, which costs libvorbisfile memory it never frees on each
// try, is tried once and then refused by its name.
TEST_F(SoundTest, LoadingOggAgainAndAgainKeepsMemoryFlat) {
  const std::filesystem::path good = "/usr/share/sounds/freedesktop/stereo/bell.oga";
  if (!std::filesystem::exists(good)) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
  // The Ogg files are copied under .wav names, so they load only if the decoder is chosen by
  // content.
  std::filesystem::copy_file(good, dir.path() + "/bell.wav");
  std::filesystem::copy_file(TATEGAKI_SOURCE_DIR "/fuzz/corpus/sound/ogg_damaged_leaks_in_library",
                             dir.path() + "/damaged.wav");
  auto loadAndDelete = [&](const char* name) {
    const int sound = kit.sound.Load(name);
    kit.sound.Delete(sound);
    return sound;
  };
  // This first round comes before the baseline on purpose. It takes in what is allocated once, and
  // the one try of the damaged file that costs memory, so the loop measures only what repeats.
  EXPECT_GT(loadAndDelete("bell.wav"), 0);
  EXPECT_EQ(loadAndDelete("damaged.wav"), -1);
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 40; ++i) {
    loadAndDelete("bell.wav");
    loadAndDelete("damaged.wav");
  }
  const size_t after = mallinfo2().uordblks;
  // 64 KiB over 40 rounds is about 1.6 KiB a round, room for small bookkeeping but not for a
  // decoded sound kept each time.
  EXPECT_LT(after, before + 64 * 1024) << "memory kept by 40 loads of each";
  const auto lines = kit.log.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("damaged.wav") != std::string::npos; }), 1);
}

TEST_F(SoundTest, Mp3FilesDecodeWhenAnEncoderIsAtHand) {
  dir.Write("tone.wav", EncodeWav16(Tone(44100, 2, 1.0), 44100, 2));
  const std::string command = "lame --quiet -b 128 '" + dir.path() + "/tone.wav' '" + dir.path() + "/tone.mp3' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no MP3 encoder here";
  const int sound = kit.sound.Load("tone.mp3");
  ASSERT_GT(sound, 0);
  kit.sound.Play(sound, 1, true);
  // MP3 encoders put a short delay before the sound, so the start is skipped. The wide tolerance
  // below allows for lossy coding.
  PeakOver(50);
  EXPECT_NEAR(PeakOver(100), 12000.0 / 32768, 0.05);
  std::ifstream in(dir.path() + "/tone.mp3", std::ios::binary);
  std::vector<uint8_t> mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t cut : {size_t{0}, size_t{10}, mp3.size() / 2}) {
    dir.Write("cut.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + static_cast<ptrdiff_t>(cut)));
    const int partial = kit.sound.Load("cut.mp3");
    if (partial > 0) kit.sound.Play(partial, 1, true);  // plays what is there, never crashes
  }
  PeakOver(100);
}

TEST(SoundDeterminism, TwoRunsMixTheSameBytesHoweverFastTheDecoder) {
  test::TempDir dir;
  dir.Write("a.wav", EncodeWav16(Tone(22050, 1, 1.5, 330), 22050, 1));
  dir.Write("b.wav", EncodeWav16(Tone(44100, 2, 0.4, 880), 44100, 2));
  dir.Write("long.wav", EncodeWav16(Tone(44100, 2, 30, 110), 44100, 2));
  // Runs the same script on a fresh backend and kit, with only the decoder's speed changed. Plays
  // and volume changes are tied to frame numbers and not to real time, so a difference in the
  // result can only come from the mixer depending on how far decoding has got.
  auto run = [&dir](std::chrono::microseconds slowDecoding) {
    HeadlessOptions options;
    options.audioFile = dir.path() + "/out.wav";
    HeadlessBackend backend(options);
    Kit kit(backend, dir.path());
    kit.sound.SlowDecodingForTests(slowDecoding);
    backend.StartAudio(kit.sound, kit.log);
    kit.sound.SetPump(&backend);
    const int music = kit.sound.Load("long.wav");
    const int a = kit.sound.Load("a.wav"), b = kit.sound.Load("b.wav");
    kit.sound.Play(a, 3, true);
    for (int frame = 0; frame < 90; ++frame) {
      backend.PumpMessages();
      if (frame == 20) kit.sound.Play(b, 1, true);
      if (frame == 40) kit.sound.Play(music, 1, true);
      // From frame 30 the loop fades by 2 a frame, from 255 down to 137 at frame 89, so volume
      // ramps are part of the comparison too.
      if (frame >= 30) kit.sound.SetVolume(255 - 2 * (frame - 30), a);
      backend.Present(kit.draw.ScreenSurface());
    }
    return backend.Audio();
  };
  const auto first = run(std::chrono::microseconds(0)), second = run(std::chrono::milliseconds(3));
  // 90 frames at 60 Hz are 1.5 s, or 144000 floats of stereo at 48000 Hz. The term multiplied by 0
  // adds nothing and only turns the sum into a size_t.
  EXPECT_EQ(first.size(), 48000u * 2 * 90 / 60 + 0 * first.size());
  EXPECT_EQ(first, second);
}

// A real device never waits: an effect played while a long track is still
// being decoded ahead, on a decoder slowed to 5 ms a piece, comes out whole
// in real time, because what plays is decoded first.
TEST(SoundRealTime, AnEffectPlaysWholeWhileALongTrackDecodes) {
  test::TempDir dir;
  dir.Write("music.wav", EncodeWav16(Tone(44100, 2, 120, 220), 44100, 2));
  dir.Write("effect.wav", EncodeWav16(Tone(48000, 2, 1.0, 1000), 48000, 2));
  KitLog log;
  FileReader files(log, dir.path());
  SoundSystem sounds(files, log);
  // With waiting on, a slow decoder would merely hold Mix up. Switched off, a piece that comes
  // late leaves silence in the output, which is what the loop counts.
  sounds.SetWaitForDecoder(false);
  sounds.SlowDecodingForTests(std::chrono::milliseconds(5));
  sounds.Load("music.wav");
  const int effect = sounds.Load("effect.wav");
  sounds.Play(effect, 1, true);
  constexpr size_t kBlock = kMixRate / 100;
  std::vector<float> out(kBlock * 2);
  int silentRuns = 0;
  auto next = std::chrono::steady_clock::now();
  for (int block = 0; block < 98; ++block) {  // the last 20 ms hold the end of the tone
    // Each block is due at a fixed time 10 ms after the last one, not 10 ms after the last mix
    // ended, so delays don't add up and the pace stays that of a device.
    std::this_thread::sleep_until(next);
    next += std::chrono::milliseconds(10);
    sounds.Mix(out.data(), kBlock);
    // Blocks are examined separately, and 17 silent frames within one are enough to count.
    silentRuns += test::SilentFrames(out, kBlock);
  }
  EXPECT_EQ(silentRuns, 0);
}

}  // namespace
}  // namespace tategaki
