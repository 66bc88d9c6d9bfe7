// PNG files through libpng: every colour type and bit depth, with tRNS
// turned into alpha. Values are taken as stored (no gamma conversion).
#include <csetjmp>
#include <cstring>
#include <memory>

#include <png.h>

#include "platform/draw/picture_decode.h"

namespace tategaki {
namespace {

struct MemoryInput {
  std::span<const uint8_t> bytes;
  size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (count > input->bytes.size() - input->position) png_error(png, "truncated");
  std::memcpy(out, input->bytes.data() + input->position, count);
  input->position += count;
}

// A damaged file is an ordinary failed load: nothing is printed.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Everything the decode touches lives here, behind a pointer made before
// setjmp, so a longjmp out of libpng leaves it in a known state.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  MemoryInput input;
  DecodedPicture picture;
  std::vector<png_bytep> rows;
  ~PngJob() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

std::optional<DecodedPicture> DecodePng(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
  const auto job = std::make_unique<PngJob>();
  job->input.bytes = bytes;
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (job->png == nullptr) return std::nullopt;
  job->info = png_create_info_struct(job->png);
  if (job->info == nullptr) return std::nullopt;
  if (setjmp(png_jmpbuf(job->png))) return std::nullopt;

  png_set_read_fn(job->png, &job->input, ReadFromMemory);
  png_set_user_limits(job->png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(job->png, job->info);
  const png_uint_32 width = png_get_image_width(job->png, job->info);
  const png_uint_32 height = png_get_image_height(job->png, job->info);
  if (!PictureSizeAllowed(width, height)) return std::nullopt;
  const int colourType = png_get_color_type(job->png, job->info);
  const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 ||
                        png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;

  // To 8-bit blue, green, red, alpha.
  png_set_expand(job->png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(job->png);
  png_set_gray_to_rgb(job->png);
  png_set_bgr(job->png);
  if (!hasAlpha) png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  if (png_get_rowbytes(job->png, job->info) != static_cast<size_t>(width) * 4) return std::nullopt;

  DecodedPicture& picture = job->picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.hasAlpha = hasAlpha;
  picture.pixels.resize(static_cast<size_t>(width) * height);
  job->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    job->rows[y] = reinterpret_cast<png_bytep>(picture.pixels.data() + static_cast<size_t>(y) * width);
  }
  png_read_image(job->png, job->rows.data());
  return std::move(picture);
}

}  // namespace tategaki
