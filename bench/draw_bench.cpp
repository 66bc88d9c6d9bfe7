// The compositor's hot paths side by side with references in one run:
// a full-screen mode-1 draw with transparency next to pixman's OVER with a
// solid mask and SDL2's blended blit with an alpha mod; an opaque draw next
// to memcpy; the blur next to
// the plain two-pass formula.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>

#include "platform/draw/blend.h"
#include "platform/draw/filters.h"
#include "tests/reference_filters.h"

namespace {

using tategaki::Pixel;
constexpr int kWidth = 800, kHeight = 600;

std::vector<Pixel> Picture(uint32_t seed, bool premultiplied) {
  std::mt19937 random(seed);
  std::vector<Pixel> pixels(kWidth * kHeight);
  for (Pixel& p : pixels) {
    p = static_cast<Pixel>(random());
    if (premultiplied) {
      const uint32_t a = tategaki::PixelA(p);
      p = tategaki::MakePixel(tategaki::Mul255(tategaki::PixelR(p), a),
                              tategaki::Mul255(tategaki::PixelG(p), a),
                              tategaki::Mul255(tategaki::PixelB(p), a), a);
    }
  }
  return pixels;
}

void BM_DrawAlphaOurs(benchmark::State& state) {
  const auto source = Picture(1, false);
  auto target = Picture(2, false);
  const tategaki::BlendParams params{tategaki::BlendMode::kAlpha, 200, 255, 255, 255, true, true, true};
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      tategaki::BlendRow(target.data() + y * kWidth, source.data() + y * kWidth, kWidth, params);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawAlphaOurs)->Unit(benchmark::kMicrosecond);

// A whole-screen opaque draw (a backdrop, a capture) next to a plain copy.
void BM_DrawOpaqueOurs(benchmark::State& state) {
  const auto source = Picture(1, false);
  auto target = Picture(2, false);
  const tategaki::BlendParams params{tategaki::BlendMode::kAlpha, 255, 255, 255, 255, false, true, true};
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      tategaki::BlendRow(target.data() + y * kWidth, source.data() + y * kWidth, kWidth, params);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawOpaqueOurs)->Unit(benchmark::kMicrosecond);

void BM_DrawOpaqueMemcpy(benchmark::State& state) {
  const auto source = Picture(1, false);
  auto target = Picture(2, false);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * sizeof(Pixel));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawOpaqueMemcpy)->Unit(benchmark::kMicrosecond);

void BM_DrawAlphaPixman(benchmark::State& state) {
  // pixman works on premultiplied pixels; the cost of the blend is what counts.
  auto source = Picture(1, true);
  auto target = Picture(2, true);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source.data(), kWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
  const pixman_color_t maskColour{0, 0, 0, 200 * 257};
  pixman_image_t* mask = pixman_image_create_solid_fill(&maskColour);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(dst);
  pixman_image_unref(src);
}
BENCHMARK(BM_DrawAlphaPixman)->Unit(benchmark::kMicrosecond);

void BM_DrawAlphaSdl(benchmark::State& state) {
  auto source = Picture(1, false);
  auto target = Picture(2, false);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(source.data(), kWidth, kHeight, 32, kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(target.data(), kWidth, kHeight, 32, kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(src, 200);
  for (auto _ : state) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(dst);
  SDL_FreeSurface(src);
}
BENCHMARK(BM_DrawAlphaSdl)->Unit(benchmark::kMicrosecond);

void BM_BlurOurs(benchmark::State& state) {
  auto pixels = Picture(3, false);
  const tategaki::Surface surface{pixels.data(), kWidth, kHeight, kWidth};
  for (auto _ : state) tategaki::Blur(surface, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_BlurOurs)->Args({32, 1500})->Args({16, 1400})->Unit(benchmark::kMillisecond);

void BM_BlurReference(benchmark::State& state) {
  const auto pixels = Picture(3, false);
  for (auto _ : state) {
    auto out = tategaki::test::ReferenceBlur(pixels, kWidth, kHeight, static_cast<int>(state.range(0)),
                                             static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BlurReference)->Args({32, 1500})->Args({16, 1400})->Unit(benchmark::kMillisecond);

void BM_HalfSize(benchmark::State& state) {
  auto pixels = Picture(4, false);
  const tategaki::Surface surface{pixels.data(), kWidth, kHeight, kWidth};
  for (auto _ : state) tategaki::HalfSize(surface, 2);
}
BENCHMARK(BM_HalfSize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
