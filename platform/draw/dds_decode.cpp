// DDS files: the top picture of the chain, uncompressed (packed RGB with
// bit masks, luminance) or block-compressed DXT1, DXT3 and DXT5 (DXT2 and
// DXT4, their premultiplied twins, are read as they are stored).
#include <algorithm>
#include <cstring>

#include "platform/draw/mask_channel.h"
#include "platform/draw/picture_decode.h"
#include "platform/files/byte_reader.h"

namespace tategaki {
namespace {

constexpr uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40, kLuminance = 0x20000;
constexpr size_t kHeaderEnd = 128;  // "DDS " and the 124-byte header

uint32_t FourCc(const char* code) {
  return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 | static_cast<uint32_t>(code[2]) << 16 |
         static_cast<uint32_t>(code[3]) << 24;
}

// A 5:6:5 colour, each channel widened by repeating its top bits.
void Expand565(uint32_t v, uint32_t rgb[3]) {
  const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  rgb[0] = r << 3 | r >> 2;
  rgb[1] = g << 2 | g >> 4;
  rgb[2] = b << 3 | b >> 2;
}

// The 4 x 4 colours of a DXT colour block; `threeColour` lets c0 <= c1
// mean three colours and transparent black, as DXT1 does.
void ColourBlock(const uint8_t* block, bool threeColour, Pixel out[16]) {
  const uint32_t v0 = static_cast<uint32_t>(block[0] | block[1] << 8), v1 = static_cast<uint32_t>(block[2] | block[3] << 8);
  uint32_t c[4][3];
  Expand565(v0, c[0]);
  Expand565(v1, c[1]);
  const bool four = !threeColour || v0 > v1;
  for (int k = 0; k < 3; ++k) {
    if (four) {
      c[2][k] = (2 * c[0][k] + c[1][k]) / 3;
      c[3][k] = (c[0][k] + 2 * c[1][k]) / 3;
    } else {
      c[2][k] = (c[0][k] + c[1][k]) / 2;
      c[3][k] = 0;
    }
  }
  const uint32_t indices = static_cast<uint32_t>(block[4] | block[5] << 8 | block[6] << 16) |
                           static_cast<uint32_t>(block[7]) << 24;
  for (int i = 0; i < 16; ++i) {
    const uint32_t n = (indices >> (2 * i)) & 3;
    out[i] = MakePixel(c[n][0], c[n][1], c[n][2], !four && n == 3 ? 0 : 255);
  }
}

// DXT3: sixteen 4-bit alphas.
void ExplicitAlpha(const uint8_t* block, Pixel out[16]) {
  for (int i = 0; i < 16; ++i) {
    const uint32_t a = (block[i / 2] >> (i % 2 ? 4 : 0)) & 15;
    out[i] = (out[i] & 0xFFFFFFu) | (a * 17) << 24;
  }
}

// DXT5: two alphas and 3-bit indices into the eight they span.
void InterpolatedAlpha(const uint8_t* block, Pixel out[16]) {
  uint32_t a[8];
  a[0] = block[0];
  a[1] = block[1];
  if (a[0] > a[1]) {
    for (uint32_t i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
  } else {
    for (uint32_t i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0xFFFFFFu) | a[(bits >> (3 * i)) & 7] << 24;
}

}  // namespace

std::optional<DecodedPicture> DecodeDds(std::span<const uint8_t> bytes) {
  const ByteReader in(bytes);
  if (!in.Has(0, kHeaderEnd) || std::memcmp(bytes.data(), "DDS ", 4) != 0 || in.U32(4) != 124) return std::nullopt;
  const uint32_t height = in.U32(12), width = in.U32(16);
  const uint32_t formatFlags = in.U32(80), fourCc = in.U32(84), bitCount = in.U32(88);
  if (!PictureSizeAllowed(width, height)) return std::nullopt;
  DecodedPicture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);

  if (formatFlags & kFourCc) {
    const bool dxt1 = fourCc == FourCc("DXT1");
    const bool dxt3 = fourCc == FourCc("DXT2") || fourCc == FourCc("DXT3");
    const bool dxt5 = fourCc == FourCc("DXT4") || fourCc == FourCc("DXT5");
    if (!dxt1 && !dxt3 && !dxt5) return std::nullopt;  // DX10 and others are not read
    const size_t blockBytes = dxt1 ? 8 : 16;
    const size_t across = (width + 3) / 4, down = (height + 3) / 4;
    if (!in.Has(kHeaderEnd, across * down * blockBytes)) return std::nullopt;
    picture.hasAlpha = true;
    picture.pixels.resize(static_cast<size_t>(width) * height);
    const uint8_t* block = bytes.data() + kHeaderEnd;
    for (size_t by = 0; by < down; ++by) {
      for (size_t bx = 0; bx < across; ++bx, block += blockBytes) {
        Pixel texels[16];
        ColourBlock(block + blockBytes - 8, dxt1, texels);
        if (dxt3) ExplicitAlpha(block, texels);
        if (dxt5) InterpolatedAlpha(block, texels);
        for (size_t i = 0; i < 16; ++i) {
          const size_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          if (x < width && y < height) picture.pixels[y * width + x] = texels[i];
        }
      }
    }
    return picture;
  }

  if ((formatFlags & (kRgb | kLuminance)) == 0 || (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)) {
    return std::nullopt;
  }
  const bool luminance = (formatFlags & kLuminance) != 0;
  picture.hasAlpha = (formatFlags & kAlphaPixels) != 0 && in.U32(104) != 0;
  const MaskChannel red(in.U32(92)), green(in.U32(96)), blue(in.U32(100)),
      alpha(picture.hasAlpha ? in.U32(104) : 0);
  const size_t pixelBytes = bitCount / 8;
  // Rows are packed to whole bytes; writers that pad rows set the pitch.
  const uint32_t pitch = in.U32(20);
  const size_t stride = (in.U32(8) & 0x8) != 0 && pitch >= width * pixelBytes ? pitch : width * pixelBytes;
  if (!in.Has(kHeaderEnd, stride * (height - 1) + width * pixelBytes)) return std::nullopt;
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* p = bytes.data() + kHeaderEnd + y * stride;
    for (size_t x = 0; x < width; ++x, p += pixelBytes) {
      uint32_t v = 0;
      for (size_t k = 0; k < pixelBytes; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
      const uint32_t r = red.Read(v);
      picture.pixels[y * width + x] = MakePixel(r, luminance ? r : green.Read(v), luminance ? r : blue.Read(v),
                                                picture.hasAlpha ? alpha.Read(v) : 255);
    }
  }
  return picture;
}

}  // namespace tategaki
