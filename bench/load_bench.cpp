// Picture loading next to the bare decoders in one run: an 800x600 JPEG and
// PNG through our loader (content sniffing, decode, transparency key) and
// through libjpeg-turbo and libpng called directly.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>

#include "platform/draw/picture_decode.h"

namespace {

using tategaki::Pixel;
constexpr int kWidth = 800, kHeight = 600;

std::vector<Pixel> Scene() {
  // Soft gradients with some detail, like a painted background.
  std::vector<Pixel> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double wave = std::sin(x * 0.031) * std::cos(y * 0.017);
      pixels[y * kWidth + x] = tategaki::MakePixel(
          static_cast<uint32_t>(120 + 100 * wave), static_cast<uint32_t>(y * 200 / kHeight + (x * 7 % 13)),
          static_cast<uint32_t>(255 - x * 200 / kWidth), 255);
    }
  }
  return pixels;
}

const std::vector<uint8_t>& Jpeg() {
  static const std::vector<uint8_t> bytes = [] {
    auto pixels = Scene();
    return tategaki::EncodeJpeg({pixels.data(), kWidth, kHeight, kWidth}, 90);
  }();
  return bytes;
}

const std::vector<uint8_t>& Png() {
  static const std::vector<uint8_t> bytes = [] {
    auto pixels = Scene();
    return tategaki::EncodePng({pixels.data(), kWidth, kHeight, kWidth}, false);
  }();
  return bytes;
}

void BM_LoadJpegOurs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tategaki::DecodePicture(Jpeg()));
}
BENCHMARK(BM_LoadJpegOurs)->Unit(benchmark::kMillisecond);

void BM_LoadJpegBare(benchmark::State& state) {
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, Jpeg().data(), Jpeg().size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    std::vector<Pixel> pixels(static_cast<size_t>(info.output_width) * info.output_height);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() + info.output_scanline * info.output_width);
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LoadJpegBare)->Unit(benchmark::kMillisecond);

void BM_LoadPngOurs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tategaki::DecodePicture(Png()));
}
BENCHMARK(BM_LoadPngOurs)->Unit(benchmark::kMillisecond);

void BM_LoadPngBare(benchmark::State& state) {
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, Png().data(), Png().size());
    image.format = PNG_FORMAT_BGRA;
    std::vector<Pixel> pixels(static_cast<size_t>(image.width) * image.height);
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LoadPngBare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
