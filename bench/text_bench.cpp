// Glyph costs side by side in one run: the first use of a character at size
// 27, type 35 (drawn 1-bit at 216 px, reduced, edged) for a page of 304
// kanji, next to FreeType's own anti-aliased render of the same characters
// at 27 px; and drawing a character that is already cached.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/files/cp932.h"
#include "platform/text/font_face.h"
#include "platform/kit/kit.h"

namespace {

using namespace tategaki;

// 304 distinct kanji: a page of 16 columns of 19.
std::vector<uint16_t> PageOfKanji() {
  std::vector<uint16_t> codes;
  for (int lead = 0x88; codes.size() < 304; ++lead) {
    for (int trail = 0x9F; trail <= 0xFC && codes.size() < 304; ++trail) {
      if (Cp932ToUnicode(static_cast<uint8_t>(lead), trail) != 0) codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
    }
  }
  return codes;
}

void BM_FirstUsePage(benchmark::State& state) {
  CountingScreen screen;
  Kit kit(screen);
  kit.text.SetPremultipliedCache(true);
  Font* font = kit.text.GetFont(kit.text.CreateFont("", 27, 5, 35, 1));
  const auto codes = PageOfKanji();
  for (auto _ : state) {
    font->ClearCache();
    for (uint16_t code : codes) {
      Font::GlyphResult result;
      benchmark::DoNotOptimize(font->Glyph(code, result));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_FirstUsePage)->Unit(benchmark::kMillisecond);

void BM_FreeTypeAntialiasedPage(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  const auto face = ResolveFace("IPAGothic");
  FT_Face ft;
  FT_New_Face(library, face->file.c_str(), face->index, &ft);
  FT_Set_Pixel_Sizes(ft, 0, 27);
  const auto codes = PageOfKanji();
  for (auto _ : state) {
    for (uint16_t code : codes) {
      FT_Load_Char(ft, Cp932ToUnicode(static_cast<uint8_t>(code >> 8), code & 0xFF), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
      benchmark::DoNotOptimize(ft->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  FT_Done_Face(ft);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeAntialiasedPage)->Unit(benchmark::kMillisecond);

void BM_DrawCachedCharacter(benchmark::State& state) {
  CountingScreen screen;
  Kit kit(screen);
  kit.text.SetPremultipliedCache(true);
  const int font = kit.text.CreateFont("", 27, 5, 35, 1);
  const int layer = kit.draw.MakeOffscreen(800, 600, true);
  kit.draw.SelectTarget(layer);
  kit.draw.SetBlend(1, 255);
  const char kanji[] = "\x8f\x63";  // 縦
  kit.text.DrawString(0, 0, kanji, MakeColour(255, 255, 255), font);
  int x = 0;
  for (auto _ : state) {
    kit.text.DrawString(740 - x, 30, kanji, MakeColour(255, 255, 255), font);
    x = (x + 44) % 660;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawCachedCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
