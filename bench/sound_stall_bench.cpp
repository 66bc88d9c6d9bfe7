// A one-second effect played while a long music track is still being
// decoded ahead, on a machine so slow that the decoder needs 5 ms for each
// piece: how long the audio output's calls into the mixer take (the output
// of a real device must never wait), and how much of the effect comes out
// as silence because it was not decoded in time. Mixed in 10 ms blocks
// paced by the wall clock, as a device pulls them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/files/file_reader.h"
#include "platform/sound/sound_system.h"
#include "tests/test_support.h"

namespace {

using namespace tategaki;
using Clock = std::chrono::steady_clock;

std::vector<int16_t> Tone(int rate, double seconds, double hertz) {
  std::vector<int16_t> samples;
  for (int i = 0; i < static_cast<int>(rate * seconds); ++i) {
    const auto v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * hertz * i / rate));
    samples.push_back(v);
    samples.push_back(v);
  }
  return samples;
}

void BM_EffectWhileMusicDecodes(benchmark::State& state) {
  test::TempDir dir;
  dir.Write("music.wav", EncodeWav16(Tone(44100, 120, 220), 44100, 2));
  dir.Write("effect.wav", EncodeWav16(Tone(48000, 1, 1000), 48000, 2));
  double longestCall = 0, silentFrames = 0;
  for (auto _ : state) {
    KitLog log;
    FileReader files(log, dir.path());
    SoundSystem sounds(files, log);
    sounds.SlowDecodingForTests(std::chrono::milliseconds(5));
    sounds.Load("music.wav");
    const int effect = sounds.Load("effect.wav");
    sounds.Play(effect, 1, true);
    constexpr size_t kBlock = kMixRate / 100;
    std::vector<float> out(kBlock * 2);
    auto next = Clock::now();
    for (int block = 0; block < 100; ++block) {
      std::this_thread::sleep_until(next);
      next += std::chrono::milliseconds(10);
      const auto start = Clock::now();
      sounds.Mix(out.data(), kBlock);
      longestCall = std::max(longestCall, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      silentFrames += test::SilentFrames(out, kBlock);
    }
  }
  state.counters["longest_mix_call_ms"] = longestCall;
  state.counters["effect_frames_silent"] = silentFrames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EffectWhileMusicDecodes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
