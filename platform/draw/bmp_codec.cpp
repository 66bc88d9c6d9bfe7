// BMP files: read (palette 1, 4 and 8 bits; 16, 24 and 32 bits; bottom-up
// and top-down; BI_RGB, BI_BITFIELDS, BI_RLE8 and BI_RLE4) and written
// (24 bits).
#include <algorithm>
#include <cstring>

#include "platform/draw/mask_channel.h"
#include "platform/draw/picture_decode.h"
#include "platform/files/byte_reader.h"

namespace tategaki {
namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Run-length coded palette indices, bottom-up, into `indices` (width x
// height, top row first); pixels the runs skip are left at `kSkipped` and
// come out black. False when a run reaches past the data.
constexpr uint16_t kSkipped = 0xFFFF;
bool DecodeRle(std::span<const uint8_t> runs, bool fourBits, int64_t width, int64_t height,
               std::vector<uint16_t>& indices) {
  indices.assign(static_cast<size_t>(width * height), kSkipped);
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint16_t index) {
    if (x < width && y < height) indices[static_cast<size_t>((height - 1 - y) * width + x)] = index;
    ++x;
  };
  size_t at = 0;
  while (at + 2 <= runs.size()) {
    const uint8_t count = runs[at], value = runs[at + 1];
    at += 2;
    if (count > 0) {
      // Only the part of a run inside the row costs anything.
      const int inside = static_cast<int>(std::clamp<int64_t>(width - x, 0, count));
      for (int i = 0; i < inside; ++i) put(fourBits ? (i % 2 ? value & 15 : value >> 4) : value);
      x += count - inside;
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of the picture
      return true;
    } else if (value == 2) {  // move right and up
      if (at + 2 > runs.size()) return false;
      x += runs[at];
      y += runs[at + 1];
      at += 2;
    } else {  // `value` pixels as they are, padded to a 16-bit boundary
      const size_t bytes = fourBits ? (value + 1u) / 2 : value;
      if (at + bytes > runs.size()) return false;
      for (int i = 0; i < value; ++i) {
        put(fourBits ? (i % 2 ? runs[at + i / 2] & 15 : runs[at + i / 2] >> 4) : runs[at + i]);
      }
      at += (bytes + 1) / 2 * 2;
    }
    if (y >= height) return true;
  }
  return true;  // a file cut short keeps what was decoded
}

}  // namespace

std::optional<DecodedPicture> DecodeBmp(std::span<const uint8_t> bytes) {
  const ByteReader in(bytes);
  if (!in.Has(0, 18) || in.U8(0) != 'B' || in.U8(1) != 'M') return std::nullopt;
  const uint32_t dataOffset = in.U32(10);
  const uint32_t headerSize = in.U32(14);
  if (!in.Has(14, headerSize)) return std::nullopt;

  int64_t width, height;
  uint32_t bitsPerPixel, compression = kBiRgb, coloursUsed = 0;
  size_t paletteEntrySize = 4;
  if (headerSize == 12) {  // BITMAPCOREHEADER
    width = in.U16(18);
    height = static_cast<int16_t>(in.U16(20));
    bitsPerPixel = in.U16(24);
    paletteEntrySize = 3;
  } else if (headerSize >= 40) {
    width = in.I32(18);
    height = in.I32(22);
    bitsPerPixel = in.U16(28);
    compression = in.U32(30);
    coloursUsed = in.U32(46);
  } else {
    return std::nullopt;
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (!PictureSizeAllowed(width, height)) return std::nullopt;

  // Channel masks: the defaults, or BI_BITFIELDS masks after a 40-byte
  // header or inside a larger one.
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool hasAlpha = false;
  if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return std::nullopt;
    const size_t at = 14 + 40;
    const int count = compression == kBiAlphaBitfields || headerSize >= 56 ? 4 : 3;
    if (!in.Has(at, 4u * count)) return std::nullopt;
    for (int i = 0; i < count; ++i) masks[i] = in.U32(at + 4 * i);
    hasAlpha = masks[3] != 0;
  } else if (compression == kBiRle8 || compression == kBiRle4) {
    if (bitsPerPixel != (compression == kBiRle8 ? 8u : 4u) || topDown) return std::nullopt;
  } else if (compression != kBiRgb) {
    return std::nullopt;  // embedded JPEG and PNG are not read
  } else if (bitsPerPixel == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bitsPerPixel == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;  // the top byte is unused
  }

  // The palette.
  std::vector<Pixel> palette;
  if (bitsPerPixel <= 8) {
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return std::nullopt;
    const uint32_t most = 1u << bitsPerPixel;
    const uint32_t count = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
    const size_t at = 14 + headerSize;
    palette.assign(most, MakePixel(0, 0, 0, 255));
    for (uint32_t i = 0; i < count && in.Has(at + i * paletteEntrySize, 3); ++i) {
      const size_t e = at + i * paletteEntrySize;
      palette[i] = MakePixel(in.U8(e + 2), in.U8(e + 1), in.U8(e), 255);
    }
  } else if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
    return std::nullopt;
  }

  if (compression == kBiRle8 || compression == kBiRle4) {
    if (dataOffset > bytes.size()) return std::nullopt;
    std::vector<uint16_t> indices;
    if (!DecodeRle(bytes.subspan(dataOffset), compression == kBiRle4, width, height, indices)) return std::nullopt;
    DecodedPicture picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
      picture.pixels[i] = indices[i] == kSkipped ? MakePixel(0, 0, 0, 255) : palette[indices[i]];
    }
    return picture;
  }

  const uint64_t stride = (static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
  // The last row may lack its padding; every pixel must be there.
  const uint64_t lastRowBytes = (static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8;
  if (!in.Has(dataOffset, stride * (height - 1) + lastRowBytes)) return std::nullopt;

  DecodedPicture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.hasAlpha = hasAlpha;
  picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = in.data() + dataOffset + stride * row;
    const int64_t y = topDown ? row : height - 1 - row;
    Pixel* out = picture.pixels.data() + y * width;
    for (int64_t x = 0; x < width; ++x) {
      switch (bitsPerPixel) {
        case 1: out[x] = palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
        case 4: out[x] = palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: out[x] = palette[src[x]]; break;
        case 24: out[x] = MakePixel(src[3 * x + 2], src[3 * x + 1], src[3 * x], 255); break;
        default: {
          const uint32_t v = bitsPerPixel == 16 ? static_cast<uint32_t>(src[2 * x] | src[2 * x + 1] << 8)
                                                : static_cast<uint32_t>(src[4 * x] | src[4 * x + 1] << 8 |
                                                                        src[4 * x + 2] << 16 |
                                                                        static_cast<uint32_t>(src[4 * x + 3]) << 24);
          out[x] = MakePixel(red.Read(v), green.Read(v), blue.Read(v), hasAlpha ? alpha.Read(v) : 255);
        }
      }
    }
  }
  return picture;
}

std::vector<uint8_t> EncodeBmp24(const Surface& surface) {
  const uint32_t width = static_cast<uint32_t>(std::max(surface.width, 0));
  const uint32_t height = static_cast<uint32_t>(std::max(surface.height, 0));
  const uint32_t stride = (width * 3 + 3) / 4 * 4;
  const uint32_t imageSize = stride * height;
  std::vector<uint8_t> out(54 + static_cast<size_t>(imageSize), 0);
  auto put16 = [&out](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, 54 + imageSize);  // file size
  put32(10, 54);             // pixel data offset
  put32(14, 40);             // BITMAPINFOHEADER
  put32(18, width);
  put32(22, height);         // positive: rows bottom-up
  put16(26, 1);              // planes
  put16(28, 24);             // bits per pixel
  put32(30, 0);              // BI_RGB
  put32(34, imageSize);
  for (uint32_t row = 0; row < height; ++row) {
    const Pixel* src = surface.Row(static_cast<int>(height - 1 - row));
    uint8_t* dst = out.data() + 54 + static_cast<size_t>(row) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      dst[3 * x] = static_cast<uint8_t>(PixelB(src[x]));
      dst[3 * x + 1] = static_cast<uint8_t>(PixelG(src[x]));
      dst[3 * x + 2] = static_cast<uint8_t>(PixelR(src[x]));
    }
  }
  return out;
}

}  // namespace tategaki
