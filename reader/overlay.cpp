/*
 * Works straight on the pixels of a finished 800x600 frame, and leaves a smaller frame untouched.
 * The mode mark darkens a small plate and stamps bitmap letters on it; the focus mark paints
 * opaque rings around a spot. The key help is split in two: the constructor turns its text into
 * the coverage map ink_ and measures plate_ from it, and Draw then only darkens the frame and
 * mixes that coverage in, with no font work left to do.
 */
#include "reader/overlay.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/files/cp932.h"
#include "platform/text/font.h"
#include "platform/text/font_face.h"

namespace tategaki {
namespace {

// Both the clipping and the row length of KeyHelp's ink_ rest on this size, not on the frame's own
// width.
constexpr int kScreenW = 800, kScreenH = 600;
constexpr int kMarkScale = 2, kMarkPad = 4, kMarkMargin = 8;
constexpr int kPlateMargin = 14;

// 5x7 capitals for the mode marks, a row a byte, bit 4 leftmost.
struct Letter {
  char c;
  std::array<uint8_t, 7> rows;
};
// A set bit is a lit dot: 0x1F fills all five columns and 0x04 only the middle one, which together
// make the T. A mode word with another letter needs that letter added here, or a blank stands in
// its place.
constexpr Letter kLetters[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
};

// `p` darkened to a quarter of its light, or mixed toward grey 32 by half.
Pixel Dim(Pixel p, uint32_t keep) {
  // Each colour keeps `keep` 256ths of its value, rounded down: with 110, a channel of 200 becomes
  // 85. Alpha is passed on as it is.
  return MakePixel(PixelR(p) * keep / 256, PixelG(p) * keep / 256, PixelB(p) * keep / 256, PixelA(p));
}

// Coverage 0 leaves the pixel alone and 255 gives exactly `grey`; the 127 rounds to the nearest
// value. A channel of 100 under grey 240 at coverage 128 becomes 170.
Pixel Over(Pixel p, uint32_t grey, uint32_t coverage) {
  auto mix = [&](uint32_t c) { return (c * (255 - coverage) + grey * coverage + 127) / 255; };
  return MakePixel(mix(PixelR(p)), mix(PixelG(p)), mix(PixelB(p)), PixelA(p));
}

// The help's lines: the key, then what it does in Japanese and English.
struct HelpLine {
  const char* keys;
  const char* what;
};
constexpr HelpLine kHelp[] = {
    {"クリック Enter Space Ctrl ←", "次へ  advance"},
    {"Shift（押したまま）", "▲を飛ばす  skip ▲ waits (held)"},
    {"右クリック ↑", "文字を隠す  hide the text"},
    {"ホイール前 →", "読み返す  backlog"},
    {"左端へポインタ", "システムメニュー  system menu"},
    {"A", "オートモード  auto mode"},
    {"Tab", "既読スキップ  skip what was read"},
    {"F12", "スクリーンショット  screenshot"},
    {"F1（押したまま）", "このヘルプ  this help (held)"},
    {"Alt+Enter F11", "全画面  fullscreen"},
    // A game controller's buttons, by their usual names.
    {"パッド A", "次へ・決定  advance, choose"},
    {"パッド B Y", "文字を隠す・戻る  hide the text, back"},
    {"パッド Start", "システムメニュー  system menu"},
    {"パッド Back LB", "読み返す  backlog"},
    {"パッド RB（押したまま）", "▲を飛ばす  skip ▲ waits (held)"},
    {"パッド X / RT（押したまま）", "オート / 既読スキップ  auto / skip"},
    {"十字キー 左スティック", "項目を選ぶ  move between choices"},
    {"右スティック", "ポインタ  the pointer"},
};
constexpr const char* kHelpTitle = "キー  Keys";

}  // namespace

// A letter takes 6 font columns, five of dots and one of gap, and the gap after the last letter is
// taken off again. "AUTO" is 4 * 6 * 2 - 2 + 8 = 54 pixels wide and 14 + 8 = 22 high, so its top
// row is 600 - 8 - 22 = 570.
MarkBox ModeMarkBox(std::string_view word) {
  MarkBox box;
  box.width = static_cast<int>(word.size()) * 6 * kMarkScale - kMarkScale + 2 * kMarkPad;
  box.height = 7 * kMarkScale + 2 * kMarkPad;
  // The bottom left corner: left of the last column (x 80) and below the
  // last row, where no text of the engine ever stands.
  box.x = kMarkMargin;
  box.y = kScreenH - kMarkMargin - box.height;
  return box;
}

void DrawModeMark(Surface frame, std::string_view word) {
  if (frame.width < kScreenW || frame.height < kScreenH) return;
  const MarkBox box = ModeMarkBox(word);
  // A dark, half-clear plate, and the letters in a soft grey on it.
  for (int y = box.y; y < box.y + box.height; ++y) {
    Pixel* row = frame.Row(y);
    for (int x = box.x; x < box.x + box.width; ++x) row[x] = Dim(row[x], 110);
  }
  int penX = box.x + kMarkPad;
  for (char c : word) {
    const Letter* letter = nullptr;
    for (const Letter& l : kLetters) {
      if (l.c == c) letter = &l;
    }
    // A character without a bitmap draws nothing, but the pen still moves on below, so the word
    // keeps the width ModeMarkBox gave it.
    if (letter != nullptr) {
      for (int ly = 0; ly < 7; ++ly) {
        for (int lx = 0; lx < 5; ++lx) {
          if (!(letter->rows[static_cast<size_t>(ly)] & (0x10 >> lx))) continue;
          // One font dot becomes a square of kMarkScale by kMarkScale pixels.
          for (int sy = 0; sy < kMarkScale; ++sy) {
            Pixel* row = frame.Row(box.y + kMarkPad + ly * kMarkScale + sy);
            for (int sx = 0; sx < kMarkScale; ++sx) {
              Pixel& p = row[penX + lx * kMarkScale + sx];
              // Full coverage replaces the darkened plate pixel with plain grey 210, so the
              // letters look the same on any picture.
              p = Over(p, 210, 255);
            }
          }
        }
      }
    }
    penX += 6 * kMarkScale;
  }
}

void DrawFocusMark(Surface frame, const HotSpot& spot) {
  if (frame.width < kScreenW || frame.height < kScreenH) return;
  const Pixel dark = MakePixel(16, 16, 16, 255), light = MakePixel(255, 214, 64, 255);
  // A spot near the border has rings that reach outside the screen; those pixels are dropped one
  // by one, and the rest of the ring still shows.
  auto put = [&](int x, int y, Pixel colour) {
    if (x >= 0 && y >= 0 && x < kScreenW && y < kScreenH) frame.Row(y)[x] = colour;
  };
  // Rings around the spot, from 2 pixels out: dark, light, light, dark.
  for (int ring = 2; ring <= 5; ++ring) {
    const Pixel colour = ring == 2 || ring == 5 ? dark : light;
    // The spot's edges belong to it, so ring 2 leaves one untouched pixel between. For a spot from
    // x 100 to 200, the rings stand at 98 to 95 on the left and 202 to 205 on the right.
    const int x1 = spot.x1 - ring, y1 = spot.y1 - ring, x2 = spot.x2 + ring, y2 = spot.y2 + ring;
    for (int x = x1; x <= x2; ++x) put(x, y1, colour), put(x, y2, colour);
    // The corners were painted with the top and bottom rows, so the sides start one pixel in.
    for (int y = y1 + 1; y < y2; ++y) put(x1, y, colour), put(x2, y, colour);
  }
}

// Lays out the whole help once. When the face or the font cannot be had, it returns with ink_
// empty, which HasText reports and Draw allows for.
KeyHelp::KeyHelp() {
  const auto face = ResolveFace("IPAGothic");
  if (!face) return;
  FontLibrary library;
  FontSpec spec;
  spec.size = 18;
  spec.thickness = 4;
  spec.type = 34;
  const std::unique_ptr<Font> font = Font::Open(library, *face, spec);
  if (!font) return;
  ink_.assign(static_cast<size_t>(kScreenW) * kScreenH, 0);
  auto draw = [&](int x, int y, const char* utf8) {
    // Glyphs are looked up by CP932 code, so the UTF-8 literals are converted first; a text that
    // cannot be converted draws nothing.
    const std::string sjis = Utf8ToCp932(utf8).value_or("");
    for (size_t i = 0; i < sjis.size(); ++i) {
      const auto b = static_cast<uint8_t>(sjis[i]);
      uint16_t code = b;
      // A lead byte joins with the byte after it into one code: 0x83 0x41 is looked up as 0x8341,
      // though 0x41 alone is the letter A. The bytes 0xA1 to 0xDF between the two ranges are
      // half-width katakana and stand alone.
      if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < sjis.size()) {
        code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[++i]));
      }
      Font::GlyphResult result;
      const GlyphImage* glyph = font->Glyph(code, result);
      // A code without a usable glyph is passed over and does not move the pen.
      if (glyph == nullptr || result != Font::GlyphResult::kOk) continue;
      for (int gy = 0; gy < glyph->height; ++gy) {
        for (int gx = 0; gx < glyph->width; ++gx) {
          const int px = x + glyph->left + gx, py = y + glyph->top + gy;
          if (px < 0 || py < 0 || px >= kScreenW || py >= kScreenH) continue;
          uint8_t& ink = ink_[static_cast<size_t>(py) * kScreenW + px];
          // Where glyph boxes overlap, the stronger coverage stays, so the empty edge of one glyph
          // cannot rub out its neighbour.
          ink = std::max(ink, glyph->coverage[static_cast<size_t>(gy) * glyph->width + gx]);
        }
      }
      x += glyph->advance;
    }
  };
  // The 18 rows of kHelp start at y 80 and the last at 80 + 17 * 27 = 539. A twentieth row would
  // start at 593, only 7 pixels above the bottom of the screen.
  constexpr int kTop = 80, kLine = 27, kKeysX = 50, kWhatX = 350;
  draw(kKeysX, kTop - 40, kHelpTitle);
  int y = kTop;
  for (const HelpLine& line : kHelp) {
    draw(kKeysX, y, line.keys);
    draw(kWhatX, y, line.what);
    y += kLine;
  }
  // The plate under the text: what the frame shows there is darkened
  // further, so that no bright picture or story text shows through.
  int x1 = kScreenW, y1 = kScreenH, x2 = -1, y2 = -1;
  // The plate is measured from the ink itself, so it follows any change to the texts or the font.
  for (int py = 0; py < kScreenH; ++py) {
    for (int px = 0; px < kScreenW; ++px) {
      if (ink_[static_cast<size_t>(py) * kScreenW + px] == 0) continue;
      x1 = std::min(x1, px), y1 = std::min(y1, py), x2 = std::max(x2, px), y2 = std::max(y2, py);
    }
  }
  // x2 is still -1 when no pixel has ink; plate_ then keeps its initial empty rectangle, which
  // holds no pixel.
  if (x2 >= 0) {
    plate_ = {std::max(0, x1 - kPlateMargin), std::max(0, y1 - kPlateMargin),
              std::min(kScreenW - 1, x2 + kPlateMargin), std::min(kScreenH - 1, y2 + kPlateMargin)};
  }
}

KeyHelp::~KeyHelp() = default;

void KeyHelp::Draw(Surface frame) {
  if (frame.width < kScreenW || frame.height < kScreenH) return;
  for (int y = 0; y < kScreenH; ++y) {
    Pixel* row = frame.Row(y);
    const uint8_t* ink = ink_.empty() ? nullptr : ink_.data() + static_cast<size_t>(y) * kScreenW;
    for (int x = 0; x < kScreenW; ++x) {
      const bool onPlate = plate_.x1 <= x && x <= plate_.x2 && plate_.y1 <= y && y <= plate_.y2;
      // Darkening comes before the text is mixed in, or the letters would be dimmed too. A channel
      // of 200 falls to 50 outside the plate and to 18 on it.
      row[x] = Dim(row[x], onPlate ? 24 : 64);
      if (ink != nullptr && ink[x] != 0) row[x] = Over(row[x], 240, ink[x]);
    }
  }
}

}  // namespace tategaki
