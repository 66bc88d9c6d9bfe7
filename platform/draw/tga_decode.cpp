// TGA files: colour-mapped, true-colour and grey images (grey with alpha
// too), uncompressed or run-length encoded, any origin.
#include <algorithm>

#include "platform/files/byte_reader.h"
#include "platform/draw/picture_decode.h"

namespace tategaki {
namespace {

// A 15- or 16-bit value's 5-bit channels scaled to 0...255.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

Pixel ReadGrey(const uint8_t* p, int bytesPerPixel, bool alpha) {
  return MakePixel(p[0], p[0], p[0], bytesPerPixel == 2 && alpha ? p[1] : 255);
}

Pixel ReadTruecolour(const uint8_t* p, int bytesPerPixel, bool alpha) {
  switch (bytesPerPixel) {
    case 1: return MakePixel(p[0], p[0], p[0], 255);
    case 2: {
      // 5 bits a channel; with alpha, the top bit says opaque or clear.
      const uint32_t v = static_cast<uint32_t>(p[0] | p[1] << 8);
      return MakePixel(Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31),
                       alpha && (v & 0x8000) == 0 ? 0 : 255);
    }
    case 3: return MakePixel(p[2], p[1], p[0], 255);
    default: return MakePixel(p[2], p[1], p[0], alpha ? p[3] : 255);
  }
}

}  // namespace

std::optional<DecodedPicture> DecodeTga(std::span<const uint8_t> bytes) {
  const ByteReader in(bytes);
  if (!in.Has(0, 18)) return std::nullopt;
  const uint32_t idLength = in.U8(0);
  const uint32_t colourMapType = in.U8(1);
  const uint32_t imageType = in.U8(2);
  const uint32_t mapFirst = in.U16(3), mapLength = in.U16(5), mapEntryBits = in.U8(7);
  const int width = in.U16(12), height = in.U16(14);
  const uint32_t bits = in.U8(16), descriptor = in.U8(17);

  // TGA has no signature: every field must make sense before the file is
  // taken for one.
  const bool rle = imageType >= 9;
  const uint32_t baseType = rle ? imageType - 8 : imageType;
  if (baseType < 1 || baseType > 3 || colourMapType > 1) return std::nullopt;
  if (!PictureSizeAllowed(width, height)) return std::nullopt;
  const bool mapped = baseType == 1;
  if (mapped != (colourMapType == 1)) return std::nullopt;
  if (mapped && bits != 8) return std::nullopt;
  if (baseType == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
  if (baseType == 3 && bits != 8 && bits != 16) return std::nullopt;
  const int bytesPerPixel = static_cast<int>((bits + 7) / 8);
  const uint32_t alphaBits = descriptor & 15;

  size_t at = 18 + idLength;
  std::vector<Pixel> map;
  bool hasAlpha = (baseType == 2 && bits == 32 && alphaBits >= 8) || (baseType == 2 && bits == 16 && alphaBits == 1) ||
                  (baseType == 3 && bits == 16 && alphaBits >= 8);
  if (colourMapType == 1) {
    if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32) {
      return std::nullopt;
    }
    const int entryBytes = static_cast<int>((mapEntryBits + 7) / 8);
    if (!in.Has(at, static_cast<size_t>(mapLength) * entryBytes)) return std::nullopt;
    map.assign(256, MakePixel(0, 0, 0, 255));
    const bool mapAlpha = mapEntryBits == 32 && alphaBits >= 8;
    for (uint32_t i = 0; i < mapLength; ++i) {
      if (mapFirst + i < 256) {
        map[mapFirst + i] = ReadTruecolour(in.data() + at + i * entryBytes, entryBytes, mapAlpha);
      }
    }
    hasAlpha = mapped && mapAlpha;
    at += static_cast<size_t>(mapLength) * entryBytes;
  }

  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (!rle && !in.Has(at, count * bytesPerPixel)) return std::nullopt;
  // Even a run-length file needs at least one byte per 128 pixels.
  if (rle && !in.Has(at, count / 128)) return std::nullopt;

  std::vector<Pixel> decoded(count);
  auto readPixel = [&](size_t offset) {
    const uint8_t* p = in.data() + offset;
    if (mapped) return map[p[0]];
    return baseType == 3 ? ReadGrey(p, bytesPerPixel, hasAlpha) : ReadTruecolour(p, bytesPerPixel, hasAlpha);
  };
  if (!rle) {
    for (size_t i = 0; i < count; ++i) decoded[i] = readPixel(at + i * bytesPerPixel);
  } else {
    for (size_t i = 0; i < count;) {
      if (!in.Has(at, 1)) return std::nullopt;
      const uint32_t header = in.U8(at++);
      const size_t run = std::min<size_t>((header & 127) + 1, count - i);
      if (header & 128) {
        if (!in.Has(at, bytesPerPixel)) return std::nullopt;
        const Pixel p = readPixel(at);
        at += bytesPerPixel;
        for (size_t k = 0; k < run; ++k) decoded[i++] = p;
      } else {
        if (!in.Has(at, run * bytesPerPixel)) return std::nullopt;
        for (size_t k = 0; k < run; ++k, at += bytesPerPixel) decoded[i++] = readPixel(at);
      }
    }
  }

  // Rows are stored bottom-up unless bit 5 says top-down; bit 4 mirrors.
  DecodedPicture picture;
  picture.width = width;
  picture.height = height;
  picture.hasAlpha = hasAlpha;
  picture.pixels.resize(count);
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  for (int row = 0; row < height; ++row) {
    const int y = topDown ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const int sx = rightToLeft ? width - 1 - x : x;
      picture.pixels[static_cast<size_t>(y) * width + x] = decoded[static_cast<size_t>(row) * width + sx];
    }
  }
  return picture;
}

}  // namespace tategaki
