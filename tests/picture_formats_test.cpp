// The picture formats a game may ship beyond the common ones, held against
// an independent decode of the same file (ImageMagick's; Pillow's for grey
// TGA with alpha, which ImageMagick 6 misreads): run-length BMP, CMYK JPEG,
// grey TGA with alpha, TIFF and DDS, made from a real picture (Debian's
// logo) at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/draw/picture_decode.h"
#include "platform/kit/kit.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

using Bytes = std::vector<uint8_t>;
using Decoder = std::optional<DecodedPicture> (*)(std::span<const uint8_t>);

constexpr const char* kConvert = "/usr/bin/convert-im6.q16";
constexpr const char* kLogo = "/usr/share/pixmaps/debian-logo.png";

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Convert(const std::string& arguments) {
  return std::system((std::string(kConvert) + " " + arguments + " 2>/dev/null").c_str()) == 0;
}

bool ConvertWithPillow(const std::string& in, const std::string& out) {
  const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                              "Image.open(sys.argv[1]).convert('RGBA').save(sys.argv[2])\" '" +
                              in + "' '" + out + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// A grey TGA with an alpha byte per pixel (type 3, or 11 run-length coded
// with both kinds of packet), bottom-up.
Bytes GreyAlphaTga(const DecodedPicture& source, bool runLength) {
  Bytes file = {0, 0, static_cast<uint8_t>(runLength ? 11 : 3), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int v : {source.width, source.height}) {
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  }
  file.push_back(16);
  file.push_back(8);  // eight alpha bits, bottom-up
  std::vector<std::array<uint8_t, 2>> pixels;
  for (int y = source.height - 1; y >= 0; --y) {
    for (int x = 0; x < source.width; ++x) {
      const Pixel p = source.pixels[static_cast<size_t>(y) * source.width + x];
      pixels.push_back({static_cast<uint8_t>((PixelR(p) * 299 + PixelG(p) * 587 + PixelB(p) * 114) / 1000),
                        static_cast<uint8_t>(PixelA(p))});
    }
  }
  // Packets stay inside their row, as the format asks of writers.
  const size_t width = static_cast<size_t>(source.width);
  for (size_t row = 0; row < pixels.size(); row += width) {
    for (size_t i = row; i < row + width;) {
      size_t same = 1;
      while (runLength && i + same < row + width && same < 128 && pixels[i + same] == pixels[i]) ++same;
      if (same >= 2) {
        file.push_back(static_cast<uint8_t>(0x80 | (same - 1)));
        file.insert(file.end(), pixels[i].begin(), pixels[i].end());
        i += same;
        continue;
      }
      const size_t count = runLength ? std::min<size_t>(128, row + width - i) : row + width - i;
      if (runLength) file.push_back(static_cast<uint8_t>(count - 1));
      for (size_t k = 0; k < count; ++k) file.insert(file.end(), pixels[i + k].begin(), pixels[i + k].end());
      i += count;
    }
  }
  return file;
}

TEST(PictureFormats, EachDecodesAsImageMagickDoes) {
  if (!std::filesystem::exists(kConvert) || !std::filesystem::exists(kLogo) ||
      std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) {
    GTEST_SKIP() << "ImageMagick, Pillow or Debian's logo is not installed";
  }
  test::TempDir dir;
  const auto logo = DecodePng(ReadFile(kLogo));
  ASSERT_TRUE(logo);
  dir.Write("grey.tga", GreyAlphaTga(*logo, false));
  dir.Write("grey-rle.tga", GreyAlphaTga(*logo, true));

  struct Case {
    const char* file;
    const char* made;  // ImageMagick's arguments, or "" for a file written above
    Decoder decode;
    int tolerance;     // two decoders of one format may round differently
    bool hasAlpha;
  };
  const Case cases[] = {
      {"rle8.bmp", "-background white -flatten -colors 200 -type Palette -compress RLE BMP3:", DecodeBmp, 0, false},
      {"cmyk.jpg", "-background white -flatten -colorspace CMYK -quality 95", DecodeJpeg, 2, false},
      {"grey.tga", "", DecodeTga, 0, true},
      {"grey-rle.tga", "", DecodeTga, 0, true},
      {"lzw.tif", "-compress LZW", DecodeTiff, 1, true},
      {"zip-grey.tif", "-background white -flatten -alpha off -colorspace Gray -compress Zip", DecodeTiff, 0, false},
      {"dxt1.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0", DecodeDds, 3, true},
      {"dxt3.dds", "-define dds:compression=dxt3 -define dds:mipmaps=0", DecodeDds, 3, true},
      {"dxt5.dds", "-define dds:compression=dxt5 -define dds:mipmaps=0", DecodeDds, 3, true},
      {"plain.dds", "-define dds:compression=none -define dds:mipmaps=0", DecodeDds, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.path() + "/" + c.file, reference = path + ".png";
    const std::string prefix = std::string(c.made).ends_with(":") ? "" : " ";
    if (*c.made != '\0') {
      ASSERT_TRUE(Convert(std::string(kLogo) + " " + c.made + prefix + path));
    }
    if (std::string(c.file).ends_with(".tga")) {
      ASSERT_TRUE(ConvertWithPillow(path, reference));
    } else {
      ASSERT_TRUE(Convert(path + " -depth 8 PNG32:" + reference));
    }
    const Bytes file = ReadFile(path);
    const auto ours = c.decode(file);
    const auto theirs = DecodePng(ReadFile(reference));
    ASSERT_TRUE(ours);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(ours->width, theirs->width);
    ASSERT_EQ(ours->height, theirs->height);
    EXPECT_EQ(ours->hasAlpha, c.hasAlpha);
    int worst = 0;
    for (size_t i = 0; i < ours->pixels.size(); ++i) {
      const Pixel a = ours->pixels[i], b = theirs->pixels[i];
      worst = std::max(worst, std::abs(static_cast<int>(PixelA(a)) - static_cast<int>(PixelA(b))));
      if (PixelA(b) == 0) continue;  // the colour of a clear pixel is nobody's business
      for (auto channel : {PixelR, PixelG, PixelB}) {
        worst = std::max(worst, std::abs(static_cast<int>(channel(a)) - static_cast<int>(channel(b))));
      }
    }
    EXPECT_LE(worst, c.tolerance);
    // Through the content-sniffing entry point too, whatever the name.
    EXPECT_TRUE(DecodePicture(file));
  }
  // The BMP really is run-length coded, and the JPEG really holds ink.
  const Bytes bmp = ReadFile(dir.path() + "/rle8.bmp");
  EXPECT_EQ(bmp[30], 1) << "BI_RLE8";
  const Bytes jpeg = ReadFile(dir.path() + "/cmyk.jpg");
  const std::string_view adobe = "Adobe";
  EXPECT_NE(std::search(jpeg.begin(), jpeg.end(), adobe.begin(), adobe.end()), jpeg.end()) << "inverted ink";
}

TEST(PictureFormats, WhatCannotBeReadSaysWhy) {
  struct Case {
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {{'B', 'M', 1, 2, 3}, "a damaged BMP"},
      {{'D', 'D', 'S', ' ', 124, 0, 0, 0}, "a damaged DDS"},
      {{'I', 'I', 42, 0, 8, 0, 0, 0}, "a damaged TIFF"},
      {{'h', 'e', 'l', 'l', 'o'}, "not a picture"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(DecodePicture(c.bytes, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // The load fails as before, and the kit's log names the file once.
  test::TempDir dir;
  dir.Write("data/bg01.jpg", "not a picture at all");
  CountingScreen screen;
  Kit kit(screen, dir.path());
  EXPECT_EQ(kit.draw.LoadPicture("data\\bg01.jpg"), -1);
  EXPECT_EQ(kit.draw.LoadPicture("data\\bg01.jpg"), -1);
  const auto lines = kit.log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "picture not loaded: data\\bg01.jpg: not a picture (BMP, JPEG, PNG, TGA, DDS or TIFF)"),
            1);
}

}  // namespace
}  // namespace tategaki
