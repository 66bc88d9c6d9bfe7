// Picture files written byte by byte: every BMP and TGA layout we read, PNG
// colour types and bit depths, JPEG, keying, and damaged files.
#include <gtest/gtest.h>

#include <random>

#include "platform/draw/picture_decode.h"

namespace tategaki {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, the order BMP and TGA use. The casts drop everything above bit 15, so
// callers may pass wider values without masking them.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the whole value is little-endian. A negative size cast to unsigned keeps its
// two's complement bytes: a height of -2 goes out as FE FF FF FF, which is how a BMP says its rows
// run top-down.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// PNG stores its lengths, sizes and checksums high byte first, unlike the two formats above.
void Put32BigEndian(Bytes& b, uint32_t v) {
  for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<uint8_t>(v >> shift));
}

// A BMP: file header, an info header of `headerSize` bytes, masks, palette
// (blue, green, red, 0 each), then `rows` in file order, each padded to 4.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
          const std::vector<uint32_t>& masks, const std::vector<uint32_t>& palette,
          const std::vector<Bytes>& rows, uint32_t headerSize = 40) {
  Bytes header;
  // The 12-byte core header has 16-bit sizes and no field for compression, so `compression` and
  // `masks` have no effect here.
  if (headerSize == 12) {
    Put32(header, 12);
    Put16(header, static_cast<uint32_t>(width));
    Put16(header, static_cast<uint32_t>(height));
    Put16(header, 1);
    Put16(header, bits);
  } else {
    Put32(header, headerSize);
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    Put16(header, 1);
    Put16(header, bits);
    Put32(header, compression);
    Put32(header, 0);  // image size
    Put32(header, 2835);
    Put32(header, 2835);
    // The colours-used field. Four entries in a 4-bit picture must be declared, since 0 would mean
    // the full sixteen and the pixels would be looked for too far on.
    Put32(header, static_cast<uint32_t>(palette.size()));
    Put32(header, 0);
    for (uint32_t mask : masks) Put32(header, mask);  // inside a V3+ header, or after a 40-byte one
    // Pads only, never cuts: three masks after a 40-byte header make 52 bytes, and the maximum
    // keeps them. With a size of 56, the four masks fill the header exactly.
    header.resize(std::max<size_t>(header.size(), headerSize), 0);
  }
  Bytes body;
  for (uint32_t colour : palette) {
    // 0x00FF0000 is written as 00 00 FF 00, that is blue 0, green 0, red 255 and the spare byte.
    Put32(body, colour);
    // Palette entries after a core header are three bytes long, so the spare fourth byte is taken
    // off again.
    if (headerSize == 12) body.pop_back();
  }
  // Must be worked out before the rows are added: `body` holds just the palette here, so the sum
  // is the place of the first row. The 14 is the file header written below.
  const uint32_t offset = static_cast<uint32_t>(14 + header.size() + body.size());
  // Each row is a copy, so the padding leaves the caller's data alone. Run-length data comes as a
  // single row and is padded too, after its end marker.
  for (Bytes row : rows) {
    while (row.size() % 4) row.push_back(0);
    body.insert(body.end(), row.begin(), row.end());
  }
  Bytes file = {'B', 'M'};
  Put32(file, static_cast<uint32_t>(14 + header.size() + body.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// One line of a decoder's table. `pixels` is in display order whatever the file's own row order,
// and black is still opaque in it, because the single-format decoders do not key.
struct Case {
  const char* what;
  Bytes file;
  int width, height;
  std::vector<Pixel> pixels;  // top to bottom, before keying
  bool hasAlpha;
};

constexpr Pixel Red = MakePixel(255, 0, 0, 255), Green = MakePixel(0, 255, 0, 255),
                Blue = MakePixel(0, 0, 255, 255), White = MakePixel(255, 255, 255, 255),
                Black = MakePixel(0, 0, 0, 255);

// The decoder comes in as a pointer so that the BMP, TGA and PNG tables share these checks. A
// failed ASSERT leaves only this helper, so the caller's loop still tries the remaining cases.
void ExpectDecodes(const Case& c, std::optional<DecodedPicture> (*decode)(std::span<const uint8_t>)) {
  const auto picture = decode(c.file);
  ASSERT_TRUE(picture) << c.what;
  EXPECT_EQ(picture->width, c.width) << c.what;
  EXPECT_EQ(picture->height, c.height) << c.what;
  EXPECT_EQ(picture->pixels, c.pixels) << c.what;
  EXPECT_EQ(picture->hasAlpha, c.hasAlpha) << c.what;
}

TEST(BmpDecode, EveryLayout) {
  // Rows are given in file order, so a bottom-up case lists its lowest row first. In the 1-bit
  // case 0b10100000 is the bottom row (white, red, white) and 0b01000000 the top one (red, white,
  // red), which is why the expected pixels begin with red.
  const Case cases[] = {
      {"1-bit palette, bottom-up",
       Bmp(3, 2, 1, 0, {}, {0x00FF0000, 0x00FFFFFF}, {{0b10100000}, {0b01000000}}), 3, 2,
       {Red, White, Red, White, Red, White}, false},
      {"4-bit palette, colours used 4",
       Bmp(3, 1, 4, 0, {}, {0, 0x00FF0000, 0x0000FF00, 0x000000FF}, {{0x12, 0x30}}), 3, 1,
       {Red, Green, Blue}, false},
      {"8-bit palette", Bmp(2, 1, 8, 0, {}, {0x000000FF, 0x00FFFFFF}, {{1, 0}}), 2, 1, {White, Blue}, false},
      {"16-bit 5-5-5 by default", Bmp(3, 1, 16, 0, {}, {}, {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}}), 3, 1,
       {Red, Green, Blue}, false},
      {"16-bit 5-6-5 bit fields",
       Bmp(2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {{0x00, 0xF8, 0xE0, 0x07}}), 2, 1, {Red, Green}, false},
      {"24-bit rows padded to 4 bytes",
       Bmp(2, 2, 24, 0, {}, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}), 2, 2,
       {Blue, White, Red, Green}, false},
      {"32-bit top-down, the top byte unused",
       Bmp(2, -2, 32, 0, {}, {}, {{0, 0, 255, 7, 0, 255, 0, 9}, {255, 0, 0, 0, 0, 0, 0, 0}}), 2, 2,
       {Red, Green, Blue, Black}, false},
      {"32-bit bit fields with alpha",
       Bmp(1, 1, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {}, {{10, 20, 30, 40}}, 56), 1,
       1, {MakePixel(30, 20, 10, 40)}, true},
      {"core header, 24-bit", Bmp(1, 1, 24, 0, {}, {}, {{1, 2, 3}}, 12), 1, 1, {MakePixel(3, 2, 1, 255)}, false},
  };
  for (const Case& c : cases) ExpectDecodes(c, DecodeBmp);
}

TEST(BmpDecode, RunLengthLayouts) {
  const std::vector<uint32_t> palette = {0, 0x00FF0000, 0x0000FF00, 0x000000FF};
  // A pair is a count and a colour; a count of 0 starts an escape: 0 ends the line, 1 ends the
  // picture, 2 moves, and 3 or more copies that many pixels. In the delta case 0,2,1,1 moves from
  // the bottom left to the middle of the top row, where 1,3 puts one blue pixel. In RLE4, 3,0x12
  // gives colours 1, 2, 1.
  const Case cases[] = {
      // Bottom row: a run of three reds, end of line; top row: three pixels
      // as they are (padded to 16 bits), end of picture. Skipped pixels are black.
      {"RLE8 runs and pixels as they are",
       Bmp(4, 2, 8, 1, {}, palette, {{3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 1}}), 4, 2,
       {Green, Blue, Red, Black, Red, Red, Red, Black}, false},
      {"RLE8 delta: one right, one up",
       Bmp(3, 2, 8, 1, {}, palette, {{0, 2, 1, 1, 1, 3, 0, 1}}), 3, 2,
       {Black, Blue, Black, Black, Black, Black}, false},
      {"RLE4: a run alternates its two nibbles",
       Bmp(6, 1, 4, 2, {}, palette, {{3, 0x12, 0, 3, 0x31, 0x20, 0, 1}}), 6, 1,
       {Red, Green, Red, Blue, Red, Green}, false},
      {"a run longer than the row is cut at its end",
       Bmp(2, 1, 8, 1, {}, palette, {{200, 2, 0, 1}}), 2, 1, {Green, Green}, false},
  };
  for (const Case& c : cases) ExpectDecodes(c, DecodeBmp);
}

TEST(BmpDecode, RefusesWhatItCannotRead) {
  const Bytes good = Bmp(2, 1, 24, 0, {}, {}, {{1, 2, 3, 4, 5, 6}});
  // Shows that the uncut file decodes, so the failure of `cut` below comes from the missing bytes
  // alone.
  ASSERT_TRUE(DecodeBmp(good));
  EXPECT_FALSE(DecodeBmp(Bmp(16385, 1, 24, 0, {}, {}, {{}}))) << "too wide, before allocating";
  EXPECT_FALSE(DecodeBmp(Bmp(1, -16385, 24, 0, {}, {}, {{}})));
  EXPECT_FALSE(DecodeBmp(Bmp(0, 1, 24, 0, {}, {}, {{}})));
  // The escape 0,5 promises five pixels as they are, but two bytes follow it.
  EXPECT_FALSE(DecodeBmp(Bmp(1, 1, 8, 1, {}, {0}, {{0, 5, 1, 0}}))) << "a run of pixels past the data";
  EXPECT_FALSE(DecodeBmp(Bmp(1, -1, 8, 1, {}, {0}, {{0, 1, 0, 0}}))) << "run-length pictures are bottom-up";
  // Compression 1 belongs to 8-bit pictures; the 4-bit form is compression 2.
  EXPECT_FALSE(DecodeBmp(Bmp(1, 1, 4, 1, {}, {0}, {{0, 1, 0, 0}}))) << "RLE8 with 4 bits a pixel";
  EXPECT_FALSE(DecodeBmp(Bmp(1, 1, 7, 0, {}, {}, {{0}})));
  // The row's six bytes are padded to eight, so taking off three removes both padding bytes and
  // the last pixel's red.
  const Bytes cut(good.begin(), good.end() - 3);
  EXPECT_FALSE(DecodeBmp(cut)) << "pixels missing";
}

// A TGA with a two-byte ID field; `map` holds entries of `mapBits`.
Bytes Tga(uint8_t type, uint8_t bits, uint8_t descriptor, int width, int height, const Bytes& map,
          uint8_t mapBits, const Bytes& data) {
  // The two ID bytes stand between the header and the map or pixels; a decoder that did not skip
  // them would take them for colours.
  Bytes file = {2, static_cast<uint8_t>(map.empty() ? 0 : 1), type};  // ID length 2
  Put16(file, 0);                                                     // first map entry
  // Entry size is rounded up to whole bytes: six bytes of 24-bit entries are two entries. The test
  // for an empty map also avoids a division by zero, as those callers pass 0 for `mapBits`.
  Put16(file, map.empty() ? 0 : static_cast<uint32_t>(map.size() / ((mapBits + 7) / 8)));
  file.push_back(mapBits);
  Put16(file, 0);  // origin
  Put16(file, 0);
  Put16(file, static_cast<uint32_t>(width));
  Put16(file, static_cast<uint32_t>(height));
  file.push_back(bits);
  file.push_back(descriptor);  // alpha bits; 0x20 top-down; 0x10 right to left
  file.insert(file.end(), {'i', 'd'});
  file.insert(file.end(), map.begin(), map.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

TEST(TgaDecode, EveryLayout) {
  // A packet byte with its top bit set repeats one pixel, the low seven bits plus one times: 0x82
  // gives three copies, here running over the end of the first row, and 0x00 is a single pixel as
  // it is. Descriptor 0x28 is top-down with 8 alpha bits. In the right-to-left case red is stored
  // first and so shows last.
  const Case cases[] = {
      {"true-colour 24-bit bottom-up", Tga(2, 24, 0, 2, 2, {}, 0, {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255}),
       2, 2, {Green, White, Blue, Red}, false},
      {"run-length 32-bit with alpha, top-down",
       Tga(10, 32, 0x28, 2, 2, {}, 0, {0x82, 1, 2, 3, 4, 0x00, 9, 8, 7, 6}), 2, 2,
       {MakePixel(3, 2, 1, 4), MakePixel(3, 2, 1, 4), MakePixel(3, 2, 1, 4), MakePixel(7, 8, 9, 6)}, true},
      {"32-bit without alpha bits", Tga(2, 32, 0x20, 1, 1, {}, 0, {1, 2, 3, 4}), 1, 1, {MakePixel(3, 2, 1, 255)}, false},
      {"colour-mapped", Tga(1, 8, 0x20, 3, 1, {0, 0, 255, 0, 255, 0}, 24, {1, 0, 1}), 3, 1, {Green, Red, Green}, false},
      {"grey", Tga(3, 8, 0x20, 2, 1, {}, 0, {0, 200}), 2, 1, {Black, MakePixel(200, 200, 200, 255)}, false},
      {"16-bit, right to left", Tga(2, 16, 0x30, 2, 1, {}, 0, {0x00, 0x7C, 0x1F, 0x00}), 2, 1, {Blue, Red}, false},
  };
  for (const Case& c : cases) ExpectDecodes(c, DecodeTga);
  EXPECT_FALSE(DecodeTga(Tga(2, 24, 0, 2, 2, {}, 0, {1, 2, 3}))) << "pixels missing";
  EXPECT_FALSE(DecodeTga(Tga(10, 24, 0, 2, 2, {}, 0, {0x83, 1, 2}))) << "run cut short";
  // Twelve bytes are enough for 2 by 2 pixels of 24 bits, so the type is the only thing wrong.
  EXPECT_FALSE(DecodeTga(Tga(4, 24, 0, 2, 2, {}, 0, Bytes(12)))) << "unknown type";
}

// A PNG with stored (uncompressed) deflate blocks.
uint32_t Crc32(const Bytes& bytes, size_t from) {
  // The CRC-32 of PNG chunks, worked bit by bit from the low end. `from` lets the caller leave out
  // the bytes already in the file.
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}
void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Put32BigEndian(png, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, since the checksum covers the type and the data but not the
  // length.
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32BigEndian(png, Crc32(png, start));
}
// Palette and transparency go in before IDAT, in the order the format demands. `scanlines` must
// stay within 65535 bytes, as it all goes into one stored block with a 16-bit length.
Bytes Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, const Bytes& scanlines,
          const Bytes& palette = {}, const Bytes& transparency = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32BigEndian(header, width);
  Put32BigEndian(header, height);
  header.insert(header.end(), {depth, colourType, 0, 0, 0});
  Chunk(png, "IHDR", header);
  if (!palette.empty()) Chunk(png, "PLTE", palette);
  if (!transparency.empty()) Chunk(png, "tRNS", transparency);
  // Two bytes of zlib header, then the byte that opens a stored block and marks it as the last.
  Bytes zlib = {0x78, 0x01, 0x01};
  Put16(zlib, static_cast<uint32_t>(scanlines.size()));
  // A stored block repeats its length with every bit inverted, as a check.
  Put16(zlib, static_cast<uint32_t>(~scanlines.size() & 0xFFFF));
  zlib.insert(zlib.end(), scanlines.begin(), scanlines.end());
  uint32_t a = 1, b = 0;
  // Adler-32 over the uncompressed bytes; `b` adds the `a` just updated, so the order matters.
  // Scanlines {0, 1} give a = 2 and b = 3, stored as 00 03 00 02.
  for (uint8_t byte : scanlines) a = (a + byte) % 65521, b = (b + a) % 65521;
  Put32BigEndian(zlib, b << 16 | a);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", {});
  return png;
}

// In the 2-bit case 0b00011000 holds the indices 0, 1, 2 and a spare pair; tRNS gives alpha to the
// first two, and the third stays opaque. With the colour key, the matching pixel keeps its colour
// and loses only its alpha. The sub filter adds the byte one pixel back: 10 + 5 = 15.
TEST(PngDecode, ColourTypesAndDepths) {
  // Each scanline starts with its filter byte (0: none).
  const Case cases[] = {
      {"RGBA 8", Png(2, 1, 8, 6, {0, 255, 0, 0, 128, 0, 0, 0, 200}), 2, 1,
       {MakePixel(255, 0, 0, 128), MakePixel(0, 0, 0, 200)}, true},
      {"RGB 8", Png(1, 2, 8, 2, {0, 1, 2, 3, 0, 4, 5, 6}), 1, 2, {MakePixel(1, 2, 3, 255), MakePixel(4, 5, 6, 255)}, false},
      {"palette 2-bit with tRNS", Png(3, 1, 2, 3, {0, 0b00011000}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 77}),
       3, 1, {MakePixel(255, 0, 0, 0), MakePixel(0, 255, 0, 77), MakePixel(0, 0, 255, 255)}, true},
      {"grey 16-bit keeps the high byte", Png(2, 1, 16, 0, {0, 0x12, 0x34, 0xFF, 0xFF}), 2, 1,
       {MakePixel(0x12, 0x12, 0x12, 255), White}, false},
      {"grey and alpha 8", Png(1, 1, 8, 4, {0, 90, 30}), 1, 1, {MakePixel(90, 90, 90, 30)}, true},
      {"grey 1-bit", Png(3, 1, 1, 0, {0, 0b10100000}), 3, 1, {White, Black, White}, false},
      {"RGB with a tRNS colour key", Png(2, 1, 8, 2, {0, 9, 9, 9, 1, 2, 3}, {}, {0, 9, 0, 9, 0, 9}), 2, 1,
       {MakePixel(9, 9, 9, 0), MakePixel(1, 2, 3, 255)}, true},
      {"sub filter", Png(2, 1, 8, 2, {1, 10, 20, 30, 5, 5, 5}), 2, 1,
       {MakePixel(10, 20, 30, 255), MakePixel(15, 25, 35, 255)}, false},
  };
  for (const Case& c : cases) ExpectDecodes(c, DecodePng);
  // The one scanline is complete, a filter byte and 16385 pixels, so the width alone is at fault.
  EXPECT_FALSE(DecodePng(Png(16385, 1, 8, 0, Bytes(16386)))) << "too wide";
  Bytes badCrc = Png(1, 1, 8, 0, {0, 1});
  // Signature 8, length 4, type 4 and header data 13 make 29 bytes, so index 30 falls inside
  // IHDR's checksum and the data itself stays intact.
  badCrc[30] ^= 1;
  EXPECT_FALSE(DecodePng(badCrc));
}

TEST(PictureDecode, JpegRoundTripsWithinItsLoss) {
  std::vector<Pixel> pixels(48 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) pixels[y * 48 + x] = x < 24 ? MakePixel(200, 60, 30, 255) : MakePixel(20, 90, 240, 255);
  }
  const Bytes jpeg = EncodeJpeg({pixels.data(), 48, 32, 48}, 95);
  const auto picture = DecodeJpeg(jpeg);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 48);
  EXPECT_EQ(picture->height, 32);
  EXPECT_FALSE(picture->hasAlpha);
  // Compares the three colour channels, without alpha, at x 4, y 5: well away from the colour edge
  // at x 24, where JPEG's loss is greatest.
  for (int shift : {0, 8, 16}) {
    EXPECT_NEAR(static_cast<int>((picture->pixels[5 * 48 + 4] >> shift) & 0xFF),
                static_cast<int>((pixels[5 * 48 + 4] >> shift) & 0xFF), 4);
  }
  EXPECT_FALSE(DecodeJpeg(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}));
}

TEST(PictureDecode, FilesWithoutAlphaAreKeyedOnExactBlack) {
  // The second pixel is blue 1, as near to black as can be, and must stay opaque.
  const Bytes bmp = Bmp(3, 1, 24, 0, {}, {}, {{0, 0, 0, 1, 0, 0, 255, 255, 255}});
  const auto keyed = DecodePicture(bmp);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->pixels, (std::vector<Pixel>{0, MakePixel(0, 0, 1, 255), White}));
  // This file has its own alpha, so its black pixel at alpha 200 must come through unkeyed.
  const Bytes png = Png(2, 1, 8, 6, {0, 0, 0, 0, 200, 0, 0, 0, 0});
  const auto kept = DecodePicture(png);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pixels, (std::vector<Pixel>{MakePixel(0, 0, 0, 200), 0}));
  EXPECT_FALSE(DecodePicture(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
}

TEST(PictureDecode, EveryTruncationOfEveryFormatFailsOrDecodesCleanly) {
  std::vector<Pixel> pixels(16 * 8, MakePixel(1, 2, 3, 255));
  const Bytes files[] = {
      Bmp(2, 2, 24, 0, {}, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}),
      Bmp(3, 1, 4, 0, {}, {0, 0x00FF0000, 0x0000FF00, 0x000000FF}, {{0x12, 0x30}}),
      Tga(10, 32, 0x28, 2, 2, {}, 0, {0x82, 1, 2, 3, 4, 0x00, 9, 8, 7, 6}),
      Png(3, 1, 2, 3, {0, 0b00011000}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 77}),
      EncodePng({pixels.data(), 16, 8, 16}, true),
      EncodeJpeg({pixels.data(), 16, 8, 16}, 80),
  };
  for (const Bytes& file : files) {
    // Runs from the empty file to the whole one. A cut may still decode, for instance when only
    // trailing bytes are lost, so the test asks just that any picture returned has as many pixels
    // as its size says.
    for (size_t length = 0; length <= file.size(); ++length) {
      // A copy of its own, so that the bytes beyond the cut are not still lying there to be read.
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      if (const auto picture = DecodePicture(cut)) {
        ASSERT_EQ(picture->pixels.size(), static_cast<size_t>(picture->width) * picture->height);
      }
    }
  }
}

// A few bytes of run-length data may claim a canvas of any size, its
// skipped pixels black: the size is refused before anything is allocated.
TEST(PictureDecode, ATinyFileClaimingAHugeCanvasIsRefused) {
  const Bytes endOfPicture = {0, 1};
  // 4096 × 4096 is 16,777,216 pixels and passes; one more column, 16,781,312, is refused below.
  // The other refused sizes also have sides of at most 16384, so it is their area that rules them
  // out.
  EXPECT_TRUE(DecodeBmp(Bmp(4096, 4096, 8, 1, {}, {0}, {endOfPicture}))) << "16 M pixels still fit";
  EXPECT_FALSE(DecodeBmp(Bmp(8442, 13060, 4, 2, {}, {0}, {endOfPicture}))) << "the fuzzer's 54 bytes";
  EXPECT_FALSE(DecodeBmp(Bmp(4097, 4096, 8, 1, {}, {0}, {endOfPicture})));
  EXPECT_FALSE(DecodeTga(Tga(10, 24, 0, 16384, 1025, {}, 0, {0x80 | 127, 1, 2, 3})));
  EXPECT_FALSE(DecodePicture(Bmp(16384, 16384, 8, 1, {}, {0}, {endOfPicture})));
}

}  // namespace
}  // namespace tategaki
