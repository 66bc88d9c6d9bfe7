// Picture files decoded from bytes: BMP, TGA and DDS by our own code, JPEG
// by libjpeg-turbo, PNG by libpng, TIFF by libtiff. Every decoder checks sizes before it
// allocates and fails cleanly on a damaged or truncated file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/draw/pixel.h"

namespace tategaki {

// Larger sides, or more pixels in all, are refused before anything is
// allocated for them: a few bytes of run-length or compressed data can
// claim a canvas of hundreds of megabytes that would take seconds to fill.
// A picture of 4096 x 4096, or 16384 x 1024, still fits.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 24;

// Whether a picture of this size may be decoded.
inline bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;  // rows top to bottom
  bool hasAlpha = false;      // the file had an alpha channel (or tRNS)
};

std::optional<DecodedPicture> DecodeBmp(std::span<const uint8_t> bytes);
std::optional<DecodedPicture> DecodeJpeg(std::span<const uint8_t> bytes);
std::optional<DecodedPicture> DecodePng(std::span<const uint8_t> bytes);
std::optional<DecodedPicture> DecodeTga(std::span<const uint8_t> bytes);
std::optional<DecodedPicture> DecodeDds(std::span<const uint8_t> bytes);
std::optional<DecodedPicture> DecodeTiff(std::span<const uint8_t> bytes);

// The picture in `bytes`, its format found from the content by trying BMP,
// JPEG, PNG, TGA, DDS and TIFF in that order. A picture without alpha is
// keyed: pixels exactly black get alpha 0, all others 255. Alpha from the
// file is kept as it is (straight, not premultiplied). When nothing reads
// it, `why` says what the bytes seem to be.
std::optional<DecodedPicture> DecodePicture(std::span<const uint8_t> bytes, std::string* why = nullptr);

// Writes an uncompressed 24-bit BMP of the surface: a 14-byte file header,
// a 40-byte BITMAPINFOHEADER, rows bottom-up in blue-green-red order, each
// padded to a multiple of 4 bytes.
std::vector<uint8_t> EncodeBmp24(const Surface& surface);

// PNG (8-bit RGB or RGBA) and JPEG (baseline, quality 0-100), for the demo
// generator and the tests. Empty on failure.
std::vector<uint8_t> EncodePng(const Surface& surface, bool withAlpha);
std::vector<uint8_t> EncodeJpeg(const Surface& surface, int quality);

}  // namespace tategaki
