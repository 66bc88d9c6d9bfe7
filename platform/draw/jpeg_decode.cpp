// JPEG files through libjpeg-turbo, decoded straight into the compositor's
// pixel order.
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "platform/draw/picture_decode.h"

namespace tategaki {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

[[noreturn]] void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}
// Warnings (a truncated file, for one) leave what could be decoded.
void OnMessage(j_common_ptr, int) {}

// Everything the decode touches lives here, behind a pointer made before
// setjmp, so a longjmp out of libjpeg leaves it in a known state.
struct JpegJob {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  DecodedPicture picture;
  bool created = false;
  ~JpegJob() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

}  // namespace

std::optional<DecodedPicture> DecodeJpeg(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  const auto job = std::make_unique<JpegJob>();
  job->info.err = jpeg_std_error(&job->errors.base);
  job->errors.base.error_exit = OnError;
  job->errors.base.emit_message = OnMessage;
  if (setjmp(job->errors.escape)) return std::nullopt;
  jpeg_create_decompress(&job->info);
  job->created = true;
  jpeg_mem_src(&job->info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&job->info, TRUE);
  if (!PictureSizeAllowed(job->info.image_width, job->info.image_height)) return std::nullopt;
  // Print-press JPEGs hold ink: CMYK, or YCCK that the library turns into
  // CMYK. Blue, green, red, alpha in memory otherwise: the compositor's
  // pixel exactly.
  const bool ink = job->info.jpeg_color_space == JCS_CMYK || job->info.jpeg_color_space == JCS_YCCK;
  job->info.out_color_space = ink ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&job->info);
  DecodedPicture& picture = job->picture;
  picture.width = static_cast<int>(job->info.output_width);
  picture.height = static_cast<int>(job->info.output_height);
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  // Adobe's applications store ink inverted (0 is full ink) and mark the
  // file so; without the mark, 255 is full ink.
  const bool inverted = job->info.saw_Adobe_marker;
  while (job->info.output_scanline < job->info.output_height) {
    // Ink comes four bytes a pixel too, and is turned into colour in place.
    Pixel* out = picture.pixels.data() + static_cast<size_t>(job->info.output_scanline) * picture.width;
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out);
    if (jpeg_read_scanlines(&job->info, &row, 1) != 1) break;
    if (!ink) continue;
    const uint8_t* cmyk = row;
    for (int x = 0; x < picture.width; ++x, cmyk += 4) {
      auto paper = [inverted](uint8_t v) { return inverted ? v : 255 - v; };
      const unsigned k = paper(cmyk[3]);
      out[x] = MakePixel((paper(cmyk[0]) * k + 127) / 255, (paper(cmyk[1]) * k + 127) / 255,
                         (paper(cmyk[2]) * k + 127) / 255, 255);
    }
  }
  jpeg_finish_decompress(&job->info);
  return std::move(picture);
}

}  // namespace tategaki
