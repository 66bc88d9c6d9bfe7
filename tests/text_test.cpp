// Text: the reduction and edge steps on bitmaps made by hand, code page
// 932, and strings drawn with the real face.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "platform/files/cp932.h"
#include "platform/text/font_file.h"
#include "platform/text/font_raster.h"
#include "platform/kit/kit.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

TEST(GlyphReduction, EachBlockCountsItsSetBits) {
  // One 8x8 block per k = 0 ... 64, side by side, each with k bits set in a
  // scattered pattern: coverage k of 64.
  const int blocks = 65, bitWidth = 8 * blocks, pitch = blocks;
  std::vector<uint8_t> bits(static_cast<size_t>(pitch) * 8, 0);
  std::mt19937 random(4);
  for (int k = 0; k < blocks; ++k) {
    std::vector<int> cells(64);
    for (int i = 0; i < 64; ++i) cells[i] = i;
    std::shuffle(cells.begin(), cells.end(), random);
    for (int i = 0; i < k; ++i) bits[(cells[i] / 8) * pitch + k] |= static_cast<uint8_t>(0x80 >> (cells[i] % 8));
  }
  int width = 0, height = 0;
  const auto count = CountBlocks(bits.data(), pitch, bitWidth, 8, 8, 0, 0, width, height);
  ASSERT_EQ(width, blocks);
  ASSERT_EQ(height, 1);
  for (int k = 0; k < blocks; ++k) EXPECT_EQ(count[k], k);
}

TEST(GlyphReduction, BlocksFollowTheGlyphsOffset) {
  // A 10x6 solid bitmap placed 3 big pixels right and 5 down, at scale 4
  // and 8: every block counts the set bits it covers.
  std::vector<uint8_t> bits(2 * 6, 0);
  for (int r = 0; r < 6; ++r) bits[r * 2] = 0xFF, bits[r * 2 + 1] = 0xC0;  // 10 bits a row
  for (int s : {4, 8}) {
    for (int ox = 0; ox < s; ++ox) {
      for (int oy = 0; oy < s; ++oy) {
        int width = 0, height = 0;
        const auto count = CountBlocks(bits.data(), 2, 10, 6, s, ox, oy, width, height);
        ASSERT_EQ(width, (ox + 10 + s - 1) / s);
        ASSERT_EQ(height, (oy + 6 + s - 1) / s);
        for (int by = 0; by < height; ++by) {
          for (int bx = 0; bx < width; ++bx) {
            const int xs = std::max(bx * s, ox), xe = std::min(bx * s + s, ox + 10);
            const int ys = std::max(by * s, oy), ye = std::min(by * s + s, oy + 6);
            const int expected = std::max(0, xe - xs) * std::max(0, ye - ys);
            ASSERT_EQ(count[by * width + bx], expected) << "s " << s << " offset " << ox << "," << oy;
          }
        }
      }
    }
  }
}

TEST(GlyphEdge, OneBitGlyphsGetTheRingOfTheirEightNeighbours) {
  // A 3x2 glyph:  # . #
  //               . . #
  const std::vector<uint8_t> glyph = {1, 0, 1, 0, 0, 1};
  const auto edge = EdgeLevels(glyph, 3, 2, 1, 1);
  const std::vector<uint8_t> expected = {
      1, 1, 1, 1, 1,  //
      1, 0, 1, 1, 1,  // (the pixel itself is not its own neighbour)
      1, 1, 1, 1, 1,  //
      0, 0, 1, 1, 1,  //
  };
  EXPECT_EQ(edge, expected);
}

TEST(GlyphEdge, CoveragesJoinByProbabilityUnion) {
  // Two neighbours of 32 and 16 (of 64): 32 + (64 - 32) * 16 / 64 = 40.
  const std::vector<uint8_t> glyph = {32, 0, 16};
  const auto edge = EdgeLevels(glyph, 3, 1, 1, 64);
  EXPECT_EQ(edge[1 * 5 + 2], 40) << "between the two";
  EXPECT_EQ(edge[0 * 5 + 0], 32) << "next to the first only";
  EXPECT_EQ(edge[1 * 5 + 1], 0) << "the first pixel's neighbours are empty";
}

TEST(Cp932, ReadsAsWindowsDoes) {
  struct Case {
    uint8_t lead;
    int trail;
    char32_t unicode;
  };
  const Case cases[] = {
      {'A', -1, U'A'},        {0x5C, -1, U'\\'},      {0xB1, -1, U'ｱ'},       {0x82, 0xA0, U'あ'},
      {0x88, 0x9F, U'亜'},    {0x87, 0x40, U'①'},    {0x87, 0x57, U'Ⅳ'},    {0xFA, 0x4B, U'Ⅱ'},
      {0xED, 0x40, U'纊'},    {0x81, 0x60, U'～'},    {0x81, 0x5C, U'―'},    {0x85, 0x40, 0},
      {0x81, 0x20, 0},        {0x82, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp932ToUnicode(c.lead, c.trail), c.unicode) << std::hex << int{c.lead} << " " << c.trail;
  }
  EXPECT_EQ(Cp932ToUtf8("\x82\xa0" "A\x85\x40" "B\x82"), "あAB");
  EXPECT_EQ(Cp932ToUtf8Exactly("\x82\xa0" "A"), "あA");
  EXPECT_EQ(Cp932ToUtf8Exactly("A\x85\x40"), std::nullopt) << "a pair with no character";
  EXPECT_EQ(Cp932ToUtf8Exactly("A\x82"), std::nullopt) << "a lead byte at the end";
}

TEST(Cp932, WritesAsWindowsDoes) {
  struct Case {
    const char* utf8;
    std::optional<std::string> sjis;
  };
  const Case cases[] = {
      {"a.PNG", "a.PNG"},
      {"ソ表紙.png", "\x83\x5c\x95\x5c\x8e\x86.png"},
      {"ｱ", "\xb1"},
      {"Ⅱ", "\x87\x55"},   // the NEC row 13 before the IBM extensions' 0xFA4B
      {"￢", "\x81\xca"},  // the JIS row before both copies among the extensions
      {"纊", "\xfa\x5c"},  // the IBM extension, never the NEC-selected 0xED40
      {"café", std::nullopt},
      {"\xe3\x81", std::nullopt},      // cut short
      {"\xc0\xaf", std::nullopt},      // an overlong '/'
      {"\xed\xa0\x80", std::nullopt},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp932(c.utf8), c.sjis) << c.utf8;

  // Every character of the code page comes back to a code for itself.
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
      const auto utf8 = Cp932ToUtf8Exactly(std::string_view(pair, 2));
      if (!utf8) continue;
      const auto back = Utf8ToCp932(*utf8);
      ASSERT_TRUE(back) << std::hex << lead << " " << trail;
      EXPECT_EQ(Cp932ToUtf8Exactly(*back), utf8) << std::hex << lead << " " << trail;
    }
  }
}

class TextTest : public ::testing::Test {
 protected:
  CountingScreen screen;
  Kit kit{screen};

  void SetUp() override {
    kit.text.SetPremultipliedCache(true);
    kit.draw.SelectTarget(kBackBuffer);
    kit.draw.SetBlend(0, 255);
    kit.draw.FillBox(0, 0, kScreenWidth, kScreenHeight, 0, true);
    kit.draw.SetBlend(1, 255);
  }
  std::vector<Pixel> ScreenCopy() {
    const Surface s = kit.draw.ScreenSurface();
    return std::vector<Pixel>(s.pixels, s.pixels + static_cast<size_t>(s.pitch) * s.height);
  }
  int Main() { return kit.text.CreateFont("", 27, 5, 35, 1); }
};

TEST_F(TextTest, DefaultsForMinusOne) {
  const int font = kit.text.CreateFont("", -1, -1, -1, -1);
  ASSERT_GT(font, 0);
  const FontSpec& spec = kit.text.GetFont(font)->Spec();
  EXPECT_EQ(spec.size, 16);
  EXPECT_EQ(spec.thickness, 6);
  EXPECT_EQ(spec.edgeSize, 1);
  EXPECT_EQ(spec.type, 0);
  EXPECT_EQ(kit.text.CreateFont("", 27, 5, 7, 1), -1) << "type 7 does not exist";
  const int edged = kit.text.CreateFont("", 16, 5, 0, 2);
  ASSERT_GT(edged, 0);
  EXPECT_EQ(kit.text.GetFont(edged)->Spec().type, 1) << "an edge size above 1 turns the edge on";
}

TEST_F(TextTest, TheFaceChoiceIsLogged) {
  ASSERT_GT(Main(), 0);
  bool logged = false;
  for (const auto& line : kit.log.Lines()) logged |= line.find("ＭＳ ゴシック") != std::string::npos;
  EXPECT_TRUE(logged);
}

// However many fonts (sizes, types) are made of one face, its file is
// mapped once: every mapping of it would count in the resident size again.
TEST_F(TextTest, FontsOfOneFaceShareOneMappingOfItsFile) {
  const std::vector<int> fonts = {Main(), kit.text.CreateFont("", 25, 5, 35, 1), kit.text.CreateFont("", 14, 6, 35, 1),
                                  kit.text.CreateFont("", 17, 6, 0, 1)};
  for (const int font : fonts) ASSERT_GT(font, 0);
  const std::vector<std::string> files = kit.text.FontFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string mapped = std::filesystem::canonical(files[0]).string();  // maps names the link's target
  std::ifstream maps("/proc/self/maps");
  int mappings = 0;
  for (std::string line; std::getline(maps, line);) mappings += line.ends_with(" " + mapped);
  EXPECT_EQ(mappings, 1) << files[0];
}

TEST(FontFileTest, AMissingOrEmptyFileIsNoFontAndAFileIsMappedAgainOnceReleased) {
  test::TempDir dir;
  dir.Write("empty.ttf", "");
  EXPECT_EQ(FontFile::Open(dir.path() + "/missing.ttf"), nullptr);
  EXPECT_EQ(FontFile::Open(dir.path() + "/empty.ttf"), nullptr);
  EXPECT_EQ(FontFile::Open(dir.path()), nullptr) << "a folder";
  dir.Write("bytes.ttf", "not a font, but bytes");
  auto first = FontFile::Open(dir.path() + "/bytes.ttf");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FontFile::Open(dir.path() + "/bytes.ttf"), first);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->data()), first->size()), "not a font, but bytes");
  first.reset();
  dir.Write("bytes.ttf", "changed");
  const auto again = FontFile::Open(dir.path() + "/bytes.ttf");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(again->data()), again->size()), "changed");
}

TEST_F(TextTest, FullWidthCharactersAreOneEmAndPlacedByTheAscentRule) {
  const int font = Main();
  Font* f = kit.text.GetFont(font);
  for (const char* character : {"\x88\x9f", "\x82\xa0", "\x81\x42", "\x81\x75"}) {  // 亜 あ 。 「
    const uint16_t code = static_cast<uint16_t>(static_cast<uint8_t>(character[0]) << 8 | static_cast<uint8_t>(character[1]));
    Font::GlyphResult result;
    const GlyphImage* glyph = f->Glyph(code, result);
    ASSERT_EQ(result, Font::GlyphResult::kOk);
    EXPECT_EQ(glyph->advance, 27) << "one em";
    // Top-left at (originX + s/4)/s and (ascent - originY)/s, less the edge.
    const int s = 8;
    const int x = (glyph->originX + s / 4) / s, y = (f->Ascent() - glyph->originY) / s;
    EXPECT_TRUE(glyph->left + 1 == x || glyph->left + 1 == x - 1) << glyph->left;
    EXPECT_TRUE(glyph->top + 1 == y || glyph->top + 1 == y - 1) << glyph->top;
    EXPECT_FALSE(glyph->coverage.empty());
  }
}

// Weight 600 on a face without a bold style is simulated as Windows does:
// one pixel wider at the rasterising size, so at 8x a character advances by
// (em x 8 + 1 + 2) / 8, the regular advance. The save screens' date line
// in the slot font (size 17, weight 600): twelve half-width digits of 8,
// a space of 8 and five full-width characters of 17.
TEST_F(TextTest, SimulatedBoldAdvancesOnePixelAtTheRasterisingSize) {
  const std::string date = *Utf8ToCp932("2026年12月16日 12時30分");
  const int slot = kit.text.CreateFont("", 17, 6, 34);
  EXPECT_EQ(kit.text.StringWidth(date, slot), 12 * 8 + 8 + 5 * 17);
  EXPECT_EQ(kit.text.StringWidth(date, slot), kit.text.StringWidth(date, kit.text.CreateFont("", 17, 5, 34)));
  // The confirmation dialog's question: the default font at size 24, type 35.
  kit.text.SetDefaultSize(24);
  kit.text.SetDefaultType(35);
  const std::string question = *Utf8ToCp932("セーブしますか？");
  EXPECT_EQ(kit.text.StringWidth(question, kit.text.DefaultFontHandle()), 8 * 24);
  // The glyph is drawn bolder all the same: more ink than the regular weight.
  Font::GlyphResult result;
  auto ink = [&](int font) {
    const GlyphImage* glyph = kit.text.GetFont(font)->Glyph(0x889F, result);  // 亜
    int sum = 0;
    for (uint8_t c : glyph->coverage) sum += c;
    return sum;
  };
  EXPECT_GT(ink(kit.text.CreateFont("", 64, 6, 0)), ink(kit.text.CreateFont("", 64, 5, 0)));
}

// A string lands where the rule puts it, and again on the same pixels. The
// face is IPAGothic: 2048 units to the em, a cell of win ascent 1802 and win
// descent 401. At size 27, drawn 8x, the em of 216 pixels leaves a leading
// of 216 - 216 x 2048 / 2203 = 15, so the font is made again
// 216 / (1 - 15 / 216) = 232 pixels tall, with an ascent of
// 232 x 1802 / 2203 = 190: the baseline lies 190 / 8 = 23.75 pixels below
// the point drawn at. Each full-width character advances one em, 27 pixels;
// its glyph's top-left lies at pen + (originX + 2) / 8, y + (190 - originY) / 8
// (the glyph's origin at 8x), and the ink of white text over black is the
// glyph without its edge, which is drawn in black.
TEST_F(TextTest, TheSameStringAtTheSamePointLandsOnTheSamePixels) {
  const int font = Main();
  Font* f = kit.text.GetFont(font);
  ASSERT_EQ(f->Face().family, "IPAGothic") << "the face the numbers below are worked out for";
  EXPECT_EQ(f->Ascent(), 190);
  const std::string text = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x41\x90\xa2\x8a\x45";  // こんにちは、世界
  constexpr int kX = 100, kY = 100, kEm = 27;
  kit.text.DrawString(kX, kY, text, MakeColour(255, 255, 255), font);
  const auto first = ScreenCopy();
  auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  auto lit = [&](int x, int y) { return (first[static_cast<size_t>(y) * kScreenWidth + x] & 0xFFFFFF) != 0; };
  int inked = 0;
  for (int i = 0; i < 8; ++i) {
    const auto code = static_cast<uint16_t>(static_cast<uint8_t>(text[2 * i]) << 8 | static_cast<uint8_t>(text[2 * i + 1]));
    Font::GlyphResult result;
    const GlyphImage* glyph = f->Glyph(code, result);
    ASSERT_EQ(result, Font::GlyphResult::kOk);
    const int pen = kX + kEm * i;
    const int left = pen + floorDiv(glyph->originX + 2, 8), top = kY + floorDiv(190 - glyph->originY, 8);
    const int right = left + glyph->width - 2 - 1, bottom = top + glyph->height - 2 - 1;
    // The ink between this character's pen and the next.
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int y = kY - 10; y < kY + kEm + 10; ++y) {
      for (int x = pen; x < pen + kEm; ++x) {
        if (!lit(x, y)) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ++inked;
      }
    }
    EXPECT_EQ(x0, left) << "character " << i;
    EXPECT_EQ(y0, top) << "character " << i;
    EXPECT_EQ(x1, right) << "character " << i;
    EXPECT_EQ(y1, bottom) << "character " << i;
  }
  // No ink outside the characters' em boxes.
  int all = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) all += lit(x, y);
  }
  EXPECT_EQ(all, inked) << "ink outside the line's 8 em boxes";
  kit.draw.SetBlend(0, 255);
  kit.draw.FillBox(0, 0, kScreenWidth, kScreenHeight, 0, true);
  kit.draw.SetBlend(1, 255);
  kit.text.DrawString(kX, kY, text, MakeColour(255, 255, 255), font);
  EXPECT_EQ(ScreenCopy(), first);
}

TEST_F(TextTest, BrightTurnsWhiteTextGrey) {
  const int font = kit.text.CreateFont("", 27, 5, 34, 1);  // no edge
  kit.draw.SetBright(150, 150, 150);
  kit.text.DrawString(10, 10, "\x81\xa1", MakeColour(255, 255, 255), font);  // ■
  std::set<Pixel> full;
  const Surface s = kit.draw.ScreenSurface();
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      const Pixel p = s.Row(y)[x];
      if (PixelR(p) > 140) full.insert(p);
    }
  }
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(*full.rbegin(), MakePixel(150, 150, 150, 255));
}

TEST_F(TextTest, EdgesAreDrawnInTheEdgeColour) {
  const int font = Main();
  kit.text.DrawString(10, 10, "\x81\xa1", MakeColour(255, 255, 255), font, MakeColour(0, 0, 255));  // ■
  const Surface s = kit.draw.ScreenSurface();
  int blue = 0, white = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      const Pixel p = s.Row(y)[x];
      blue += PixelB(p) > 200 && PixelR(p) < 60;
      white += p == MakePixel(255, 255, 255, 255);
    }
  }
  EXPECT_GT(white, 100);
  EXPECT_GT(blue, 40) << "a ring around the square";
}

TEST_F(TextTest, UnmappedPairsAndALoneLeadByteDrawNothing) {
  const int font = Main();
  const int a = kit.text.StringWidth("A", font), b = kit.text.StringWidth("B", font);
  EXPECT_EQ(kit.text.StringWidth("A\x85\x40" "B", font), a + b) << "the string goes on";
  EXPECT_EQ(kit.text.StringWidth("AB\x88", font), a + b);
  kit.text.DrawString(10, 10, "\x85\x40\x88", MakeColour(255, 255, 255), font);
  for (Pixel p : ScreenCopy()) ASSERT_EQ(p & 0xFFFFFF, 0u);
}

TEST_F(TextTest, FailuresAsTheKitReportsThem) {
  EXPECT_EQ(kit.text.DrawString(0, 0, "A", MakeColour(255, 255, 255), 12345), -1);
  bool logged = false;
  for (const auto& line : kit.log.Lines()) logged |= line == kLogBadFontHandle;
  EXPECT_TRUE(logged);
  EXPECT_EQ(kit.text.DrawString(0, 0, "", MakeColour(255, 255, 255), Main()), 0);
}

TEST_F(TextTest, FormattedTextIsCutAt2048Bytes) {
  const std::string longText(5000, 'W');
  EXPECT_EQ(kit.text.DrawFormatDefault(0, 0, MakeColour(255, 255, 255), "%s", longText.c_str()), 0);
  EXPECT_EQ(kit.text.DrawFormatDefault(0, 30, MakeColour(255, 255, 255), "\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x54\x83\x43\x83\x59%d", 12345), 0);
}

TEST_F(TextTest, TheDefaultFontIsMadeAgainAfterASizeOrTypeChange) {
  const int first = kit.text.DefaultFontHandle();
  EXPECT_EQ(kit.text.DefaultFontHandle(), first) << "no change, no rebuild";
  kit.text.SetDefaultSize(17);
  kit.text.SetDefaultType(34);
  const int second = kit.text.DefaultFontHandle();
  ASSERT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(kit.text.GetFont(first), nullptr) << "the old one is gone";
  EXPECT_EQ(kit.text.GetFont(second)->Spec().size, 17);
  EXPECT_EQ(kit.text.GetFont(second)->Spec().type, 34);
  kit.text.SetDefaultSize(24);
  kit.text.SetDefaultType(35);
  EXPECT_EQ(kit.text.GetFont(kit.text.DefaultFontHandle())->Spec().size, 24);
}

TEST_F(TextTest, EveryCharacterOfTheCodePageRasterises) {
  const int font = Main();
  Font* f = kit.text.GetFont(font);
  int drawn = 0, blank = 0, absent = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const char32_t unicode = Cp932ToUnicode(static_cast<uint8_t>(lead), trail);
      if (unicode == 0) continue;
      Font::GlyphResult result;
      const GlyphImage* glyph = f->Glyph(static_cast<uint16_t>(lead << 8 | trail), result);
      ASSERT_NE(result, Font::GlyphResult::kFailed) << std::hex << lead << trail;
      if (result == Font::GlyphResult::kNoCharacter) {
        ++absent;
        continue;
      }
      const bool empty = glyph->coverage.empty() ||
                         std::all_of(glyph->coverage.begin(), glyph->coverage.end(), [](uint8_t c) { return c == 0; });
      if (empty) {
        ++blank;
        // Only spaces may be blank.
        EXPECT_EQ(unicode, U'\u3000') << std::hex << lead << " " << trail;
      } else {
        ++drawn;
      }
    }
  }
  EXPECT_GT(drawn, 7000);
  RecordProperty("absent", absent);
}

}  // namespace
}  // namespace tategaki
