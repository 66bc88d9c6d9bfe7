// The window's frame scaled on the CPU (a window presented without
// OpenGL), side by side in one run with SDL's own software stretch
// (bilinear, SDL_SoftStretchLinear) and with a plain copy of the output's
// size: 1280x800 and 3840x2160 in each scale mode.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/sdl/frame_scale.h"

namespace {

using tategaki::ScaleMode;

// The fixed seed gives the scaler and SDL the same 480,000 pixels on each run. Alpha is forced to
// 0xFF so that every pixel is opaque.
std::vector<uint32_t> Frame() {
  std::mt19937 random(7);
  std::vector<uint32_t> frame(800 * 600);
  for (uint32_t& p : frame) p = static_cast<uint32_t>(random()) | 0xFF000000u;
  return frame;
}

void Scale(benchmark::State& state, ScaleMode mode) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint32_t> frame = Frame();
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  // One scaler serves all iterations, so anything it might set up on a first call is not paid
  // again for each frame.
  tategaki::FrameScaler scaler;
  for (auto _ : state) {
    scaler.Scale(frame.data(), out.data(), width, height, width, mode);
    benchmark::DoNotOptimize(out.data());
  }
}

void SdlStretch(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::vector<uint32_t> frame = Frame();
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  // The surfaces wrap the vectors' memory without copying it, so both vectors must outlive them.
  // The pitch is in bytes: 800 * 4 = 3200 for the source.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), 800, 600, 32, 800 * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(out.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  // SDL stretches only into the rectangle FitPicture gives for this output size; pixels of the
  // target outside it are not written.
  const tategaki::FrameRect fit = tategaki::FitPicture(width, height);
  SDL_Rect rect{fit.x, fit.y, fit.width, fit.height};
  for (auto _ : state) {
    SDL_SoftStretchLinear(source, nullptr, target, &rect);
    benchmark::DoNotOptimize(out.data());
  }
  // This frees the surface headers only; the pixels stay with the vectors.
  SDL_FreeSurface(source);
  SDL_FreeSurface(target);
}

void Copy(benchmark::State& state) {
  const size_t pixels = static_cast<size_t>(state.range(0)) * state.range(1);
  // Both vectors are filled here, so their memory is already touched before timing starts. At
  // 3840x2160 one copy moves 8,294,400 pixels, 33,177,600 bytes.
  std::vector<uint32_t> in(pixels, 1), out(pixels);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), pixels * 4);
    benchmark::DoNotOptimize(out.data());
  }
}

void Sizes(benchmark::internal::Benchmark* b) { b->Args({1280, 800})->Args({3840, 2160})->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(Scale, sharp, ScaleMode::kSharp)->Apply(Sizes);
BENCHMARK_CAPTURE(Scale, smooth, ScaleMode::kSmooth)->Apply(Sizes);
BENCHMARK_CAPTURE(Scale, nearest, ScaleMode::kNearest)->Apply(Sizes);
BENCHMARK(SdlStretch)->Apply(Sizes);
BENCHMARK(Copy)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
