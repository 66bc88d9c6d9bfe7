// Decoding a minute of compressed WAVE (IMA ADPCM and MS ADPCM, stereo,
// 44.1 kHz), ours through libsndfile side by side with sox decoding the
// same file to raw floats (its process start included, a millisecond or
// two). The files are made by sox at start; without sox nothing runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/sound/sound_decode.h"
#include "tests/test_support.h"

namespace {

using namespace tategaki;

struct Files {
  test::TempDir dir;
  bool ready = false;
  Files() {
    std::vector<int16_t> samples;
    std::mt19937 random(5);
    for (int i = 0; i < 44100 * 60; ++i) {
      const double music = 6000 * std::sin(2 * M_PI * 220 * i / 44100.0) + 3000 * std::sin(2 * M_PI * 331 * i / 44100.0);
      // The two sines peak below 9000 together and the noise adds -400 to 399, so the sum stays
      // well inside 16 bits. The right channel is the same music at 0.8 without noise.
      samples.push_back(static_cast<int16_t>(music + static_cast<int>(random() % 800) - 400));
      samples.push_back(static_cast<int16_t>(music * 0.8));
    }
    dir.Write("pcm.wav", EncodeWav16(samples, 44100, 2));
    const std::string in = dir.path() + "/pcm.wav";
    // Ready only when both encodes exit with 0; a shell that cannot find sox returns non-zero, and
    // the second encode is then not tried.
    ready = std::system(("sox " + in + " -e ima-adpcm " + dir.path() + "/ima.wav 2>/dev/null").c_str()) == 0 &&
            std::system(("sox " + in + " -e ms-adpcm " + dir.path() + "/ms.wav 2>/dev/null").c_str()) == 0;
  }
};

// Built on the first call, which the benchmarks make before their timed loops, and shared by all
// four.
Files& TheFiles() {
  static Files files;
  return files;
}

void Ours(benchmark::State& state, const char* name) {
  if (!TheFiles().ready) return state.SkipWithError("sox is not installed");
  std::ifstream in(TheFiles().dir.path() + "/" + name, std::ios::binary);
  // The file is read whole before timing, so disk access is not measured. The extra parentheses
  // keep the line from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(8192 * 2);
  for (auto _ : state) {
    // A fresh decoder for each pass, so opening and header parsing count towards the time.
    auto decoder = OpenSoundDecoder(bytes);
    size_t frames = 0;
    while (const size_t got = decoder->Read(out.data(), 8192)) frames += got;
    // A minute is 44100 * 60 = 2,646,000 frames. ADPCM is stored in whole blocks and may decode to
    // more, hence a lower bound here and not equality.
    if (frames != decoder->totalFrames || frames < 44100u * 60) state.SkipWithError("short decode");
    benchmark::DoNotOptimize(out.data());
  }
}

void Sox(benchmark::State& state, const char* name) {
  if (!TheFiles().ready) return state.SkipWithError("sox is not installed");
  const std::string command = "sox " + TheFiles().dir.path() + "/" + name + " -t raw -e floating-point -b 32 /dev/null";
  for (auto _ : state) {
    // The work happens in a child process, so wall time is the figure to compare; this process's
    // CPU time leaves it out.
    if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
  }
}

void BM_ImaAdpcmMinuteOurs(benchmark::State& state) { Ours(state, "ima.wav"); }
void BM_ImaAdpcmMinuteSox(benchmark::State& state) { Sox(state, "ima.wav"); }
void BM_MsAdpcmMinuteOurs(benchmark::State& state) { Ours(state, "ms.wav"); }
void BM_MsAdpcmMinuteSox(benchmark::State& state) { Sox(state, "ms.wav"); }
BENCHMARK(BM_ImaAdpcmMinuteOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaAdpcmMinuteSox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsAdpcmMinuteOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsAdpcmMinuteSox)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
