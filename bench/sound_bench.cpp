// The mixer: its cost for one second of audio with two streams playing (a
// fraction of real time), and how soon a play reaches the output.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/files/file_reader.h"
#include "platform/sound/sound_system.h"
#include "tests/test_support.h"

namespace {

using namespace tategaki;

// Samples are interleaved: the value for frame i is pushed once per channel. Ten seconds at 44100
// Hz in stereo make 441,000 frames, 882,000 samples.
std::vector<int16_t> Tone(int rate, int channels, double seconds, double hertz) {
  std::vector<int16_t> samples;
  for (int i = 0; i < static_cast<int>(rate * seconds); ++i) {
    for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>(9000 * std::sin(2 * M_PI * hertz * i / rate)));
  }
  return samples;
}

// The member order matters: the reader is built from the log and the directory, and the sound
// system from the reader and the log. Destruction runs the other way, so the directory goes last.
struct Fixture {
  test::TempDir dir;
  KitLog log;
  FileReader files{log, dir.path()};
  SoundSystem sounds{files, log};
  int music, effect;
  Fixture() {
    dir.Write("music.wav", EncodeWav16(Tone(44100, 2, 10, 220), 44100, 2));
    dir.Write("effect.wav", EncodeWav16(Tone(22050, 1, 10, 660), 22050, 1));
    music = sounds.Load("music.wav");
    effect = sounds.Load("effect.wav");
  }
};

void BM_MixOneSecondOfTwoStreams(benchmark::State& state) {
  Fixture f;
  f.sounds.Play(f.music, 3, true);
  f.sounds.Play(f.effect, 3, true);
  f.sounds.SetVolume(200, f.effect);
  std::vector<float> out(1024 * 2);
  for (auto _ : state) {
    // One second in device-sized blocks, as the audio callback asks for it.
    for (int block = 0; block < kMixRate / 1024; ++block) f.sounds.Mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  // Rate and invert together give seconds spent per iteration. As an iteration mixes about one
  // second of audio, 0.002 s reads as 0.002 of real time.
  state.counters["fraction_of_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixOneSecondOfTwoStreams)->Unit(benchmark::kMillisecond);

void BM_PlayToFirstSample(benchmark::State& state) {
  Fixture f;
  std::vector<float> out(1024 * 2);
  // Stays -1 when no block held a non-zero sample. The tone begins at sin 0 = 0, so even an
  // immediate start need not show at frame 0.
  int firstFrame = -1;
  for (auto _ : state) {
    f.sounds.Play(f.music, 1, true);
    f.sounds.Mix(out.data(), 1024);
    for (int i = 0; i < 1024; ++i) {
      if (out[2 * i] != 0 || out[2 * i + 1] != 0) {
        firstFrame = i;
        break;
      }
    }
    // The stop and a second block fall inside the timed loop, so the time reported covers two
    // mixes.
    f.sounds.Stop(f.music);
    f.sounds.Mix(out.data(), 1024);
  }
  state.counters["first_nonzero_frame_of_next_block"] = firstFrame;
}
BENCHMARK(BM_PlayToFirstSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
