// PNG and JPEG writing, for the demo generator and the tests (the engine
// itself writes only BMP).
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <png.h>

#include "platform/draw/picture_decode.h"

namespace tategaki {
namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

struct PngWriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> out;
  std::vector<png_bytep> rows;
  ~PngWriteJob() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
}

struct JpegWriteJob {
  jpeg_compress_struct info{};
  JpegErrors errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool created = false;
  ~JpegWriteJob() {
    if (created) jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

}  // namespace

std::vector<uint8_t> EncodePng(const Surface& surface, bool withAlpha) {
  const auto job = std::make_unique<PngWriteJob>();
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (job->png == nullptr) return {};
  job->info = png_create_info_struct(job->png);
  if (job->info == nullptr || setjmp(png_jmpbuf(job->png))) return {};
  png_set_write_fn(job->png, &job->out, AppendToVector, nullptr);
  png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(surface.width),
               static_cast<png_uint_32>(surface.height), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  png_set_bgr(job->png);
  if (!withAlpha) png_set_filler(job->png, 0, PNG_FILLER_AFTER);
  job->rows.resize(static_cast<size_t>(surface.height));
  for (int y = 0; y < surface.height; ++y) job->rows[y] = reinterpret_cast<png_bytep>(surface.Row(y));
  png_write_image(job->png, job->rows.data());
  png_write_end(job->png, nullptr);
  return std::move(job->out);
}

std::vector<uint8_t> EncodeJpeg(const Surface& surface, int quality) {
  const auto job = std::make_unique<JpegWriteJob>();
  job->info.err = jpeg_std_error(&job->errors.base);
  job->errors.base.error_exit = OnJpegError;
  if (setjmp(job->errors.escape)) return {};
  jpeg_create_compress(&job->info);
  job->created = true;
  jpeg_mem_dest(&job->info, &job->buffer, &job->size);
  job->info.image_width = static_cast<JDIMENSION>(surface.width);
  job->info.image_height = static_cast<JDIMENSION>(surface.height);
  job->info.input_components = 4;
  job->info.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&job->info);
  jpeg_set_quality(&job->info, quality, TRUE);
  jpeg_start_compress(&job->info, TRUE);
  while (job->info.next_scanline < job->info.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(surface.Row(static_cast<int>(job->info.next_scanline)));
    jpeg_write_scanlines(&job->info, &row, 1);
  }
  jpeg_finish_compress(&job->info);
  return std::vector<uint8_t>(job->buffer, job->buffer + job->size);
}

}  // namespace tategaki
