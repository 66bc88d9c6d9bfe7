// Builds the bundled demo novel from the sources in demo/: the interface
// pictures every game of the engine loads, drawn with our own compositor
// and text engine, and the script converted from UTF-8 to Shift-JIS with
// CR LF line ends.
//
// usage: tategaki-demo-gen SOURCE_DIR GAME_DIR
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/file_write.h"
#include "platform/kit/kit.h"
#include "platform/draw/picture_decode.h"
#include "platform/sound/sound_decode.h"

namespace tategaki {
namespace {

struct Generator {
  CountingScreen screen;
  Kit kit{screen};
  std::string out;  // GAME_DIR/data/system
  int font = -1;

  // Saves an image as a PNG under data/system.
  bool Save(int image, const std::string& name) {
    const Image* picture = kit.draw.GetImage(image);
    return picture != nullptr && WriteFileReplacing(out + "/" + name, EncodePng(picture->View(), true));
  }
  // An image filled pixel by pixel.
  template <typename F>
  int Paint(int width, int height, F colourAt) {
    const int image = kit.draw.MakeOffscreen(width, height, true);
    const Surface s = kit.draw.GetImage(image)->View();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) s.Row(y)[x] = colourAt(x, y);
    }
    return image;
  }
};

constexpr uint32_t Clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint32_t>(v); }

// The window behind the text: deep indigo, more opaque towards the middle
// of a column, so the columns read as one soft panel.
Pixel WindowColour(double alpha) { return MakePixel(14, 20, 46, Clamp(alpha)); }

void DrawWindowPieces(Generator& g) {
  g.Save(g.Paint(44, 28, [](int, int) { return WindowColour(225); }), "text_back.png");
  // The top piece starts 10 pixels above the first row and fades in.
  g.Save(g.Paint(44, 38, [](int, int y) { return WindowColour(y < 10 ? 225.0 * y / 10 : 225); }), "text_back_top.png");
  // Under the last character of a line: the row, then a fade.
  g.Save(g.Paint(44, 40, [](int, int y) { return WindowColour(y < 28 ? 225 : 225.0 * (40 - y) / 12); }),
         "text_back_bottom.png");
  // Row 19 (y 534) down past the hanging row.
  g.Save(g.Paint(44, 62, [](int, int y) { return WindowColour(y < 44 ? 225 : 225.0 * (62 - y) / 18); }),
         "text_back_bottom_2.png");
}

void DrawFrame(Generator& g) {
  // A thin double rule around the stage, the outer one soft.
  const int frame = g.Paint(800, 600, [](int x, int y) {
    const int edge = std::min(std::min(x, 799 - x), std::min(y, 599 - y));
    if (edge < 6) return MakePixel(10, 12, 28, Clamp(200 - edge * 20));
    if (edge == 9) return MakePixel(196, 170, 110, 190);
    return Pixel{0};
  });
  g.Save(frame, "frame_nomal.png");
}

// A glyph turned a quarter clockwise about the middle of its character box,
// cut out where the engine places the picture: (dx, dy) from the slot.
void DrawTurnedGlyph(Generator& g, const char* sjis, int dx, int dy, const std::string& name) {
  Compositor& draw = g.kit.draw;
  const int upright = draw.MakeOffscreen(64, 64, true);
  const int turned = draw.MakeOffscreen(64, 64, true);
  // The slot's top-left is at (16, 16) of the scratch; DrawChar draws
  // characters at (10, 2) in the slot.
  draw.SelectTarget(upright);
  draw.SetBlend(1, 255);
  g.kit.text.DrawString(16 + 10, 16 + 2, sjis, MakeColour(255, 255, 255), g.font);
  // Turn about the character box's middle, (16 + 10 + 13.5, 16 + 2 + 13.5).
  draw.SelectTarget(turned);
  draw.DrawRotated(39.0, 24.0, 1.0, static_cast<double>(static_cast<float>(M_PI / 2)), upright, true, false);
  const int picture = draw.MakeOffscreen(32, 32, true);
  draw.SelectTarget(picture);
  draw.SetBlend(0, 255);
  draw.DrawSubRect(0, 0, 16 + dx, 16 + dy, 32, 32, turned, true, false);
  draw.SetBlend(1, 255);
  g.Save(picture, name);
}

void DrawVerticalGlyphs(Generator& g) {
  struct Glyph {
    const char* sjis;
    int dx, dy;
    const char* name;
  };
  const Glyph glyphs[] = {
      {"\x81\x75", 12, 12, "z_ch_kakko01.png"}, {"\x81\x76", 8, -9, "z_ch_kakko02.png"},
      {"\x81\x77", 12, 12, "z_ch_kakko03.png"}, {"\x81\x78", 8, -9, "z_ch_kakko04.png"},
      {"\x81\x69", 10, 12, "z_ch_kakko05.png"}, {"\x81\x6a", 10, -8, "z_ch_kakko06.png"},
      {"\x81\x5b", 10, 2, "z_ch_cho_on.png"},   {"\x81\x60", 10, 0, "z_ch_cho_nyo.png"},
      {"\x81\x5c", 9, 2, "z_ch_dash.png"},      {"\x81\x5c", 9, -2, "z_ch_dash2.png"},
      {"\x81\x63", 10, 2, "z_ch_reader.png"},
  };
  for (const Glyph& glyph : glyphs) DrawTurnedGlyph(g, glyph.sjis, glyph.dx, glyph.dy, glyph.name);
}

void DrawTransitionStrips(Generator& g) {
  // Black with a 100-pixel soft leading edge: the fill and curtain wipes.
  g.Save(g.Paint(950, 600, [](int x, int) { return MakePixel(0, 0, 0, Clamp(x < 100 ? 2.55 * x : 255)); }),
         "fill_black.png");
  g.Save(g.Paint(800, 600, [](int x, int y) {
           const double v = 0.5 + 0.5 * std::sin(x * 0.02 + y * 0.013);
           return MakePixel(Clamp(255 * v), Clamp(255 * v), Clamp(255 * v), 255);
         }),
         "fademask.png");
}

// A label centred in a rectangle of an image being drawn.
void Label(Generator& g, int font, int x1, int y1, int x2, int y2, const char* utf8Sjis, uint32_t colour) {
  const int width = g.kit.text.StringWidth(utf8Sjis, font);
  const int size = g.kit.text.GetFont(font)->Spec().size;
  g.kit.text.DrawString(x1 + (x2 - x1 - width) / 2, y1 + (y2 - y1 - size) / 2, utf8Sjis, colour, font);
}

// Where the engine draws the marker of the chosen settings (the top-left
// of the marker picture): at y 346 over the six speeds, at y 263 over the
// two ▲ settings. The positions are fixed, and a few pixels off their hot
// rectangles (the marker of the second ▲ setting starts left of its
// rectangle), so the art is drawn to fit the marker, not the rectangles.
struct MenuChoice {
  int markerX, markerY;
  int x1, y1, x2, y2;  // the hot rectangle, edges included
  const char* label;
};
constexpr MenuChoice kMenuChoices[] = {
    {26, 346, 23, 335, 48, 375, "1"},      {58, 346, 55, 335, 80, 375, "2"},
    {90, 346, 87, 335, 112, 375, "3"},     {123, 346, 119, 335, 144, 375, "4"},
    {154, 346, 151, 335, 176, 375, "8"},   {186, 346, 183, 335, 208, 375, "\x8f\x75"},  // 瞬
    {123, 263, 122, 257, 147, 297, "\x97\x4c"},  {186, 263, 190, 257, 215, 297, "\x96\xb3"},  // 有, 無
};
// The marker picture: 4 clear columns, then a box 18 wide and 30 high.
// With the clear columns every marker's box lies inside its hot rectangle,
// the second ▲ setting's too (its marker at 186, its rectangle from 190),
// and 18 is the widest box the speed 4 rectangle (marker 123, rectangle to
// 144) still holds.
constexpr int kMarkerClear = 4, kMarkerBoxWidth = 18, kMarkerBoxHeight = 30;

// The system menu's panel at the left (x below 230): every button under
// the rectangle the menu tests, the setting buttons' boxes where their
// marker lands, and the dividers clear of every label.
void DrawMenu(Generator& g) {
  Compositor& draw = g.kit.draw;
  const int panel = g.Paint(230, 600, [](int x, int y) {
    const double fade = x < 200 ? 1.0 : (230 - x) / 30.0;
    const bool rule = x > 18 && x < 214 && (y == 83 || y == 250 || y == 305 || y == 400);
    if (rule) return MakePixel(196, 170, 110, Clamp(200 * fade));
    return MakePixel(16, 22, 50, Clamp(225 * fade));
  });
  const int label = g.kit.text.CreateFont("", 17, 6, 34, 1);
  const int small = g.kit.text.CreateFont("", 14, 6, 34, 1);
  const uint32_t gold = MakeColour(236, 214, 160), ivory = MakeColour(240, 236, 226);
  draw.SelectTarget(panel);
  draw.SetBlend(1, 255);
  auto box = [&](int x1, int y1, int x2, int y2, const char* text, int font) {
    draw.FillBox(x1, y1, x2 + 1, y2 + 1, MakeColour(40, 52, 96), true);
    draw.FillBox(x1, y1, x2 + 1, y2 + 1, MakeColour(196, 170, 110), false);
    Label(g, font, x1, y1, x2 + 1, y2 + 1, text, ivory);
  };
  g.kit.text.DrawString(24, 40, "\x83\x81\x83\x6a\x83\x85\x81\x5b", gold, label);  // メニュー
  box(23, 96, 93, 126, "\x83\x8d\x81\x5b\x83\x68", label);                // ロード
  box(23, 140, 93, 161, "\x83\x5a\x81\x5b\x83\x75", small);               // セーブ
  box(23, 175, 144, 196, "\x83\x6f\x83\x62\x83\x4e\x83\x8d\x83\x4f", small);  // バックログ
  box(23, 209, 155, 240, "\x95\xb6\x8e\x9a\x82\xf0\x89\x42\x82\xb7", label);  // 文字を隠す
  g.kit.text.DrawString(24, 262, "\x81\xa3\x91\xd2\x82\xbf", gold, small);  // ▲待ち
  g.kit.text.DrawString(24, 316, "\x95\xb6\x8e\x9a\x91\xac\x93\x78", gold, small);  // 文字速度
  for (const MenuChoice& choice : kMenuChoices) {
    const int x1 = choice.markerX + kMarkerClear, y1 = choice.markerY;
    box(x1, y1, x1 + kMarkerBoxWidth - 1, y1 + kMarkerBoxHeight - 1, choice.label, small);
  }
  box(23, 415, 85, 442, "\x83\x5e\x83\x43\x83\x67\x83\x8b", small);  // タイトル
  box(23, 455, 70, 485, "\x8f\x49\x97\xb9", small);                       // 終了
  draw.SelectTarget(kBackBuffer);
  g.Save(panel, "system_left.png");
  // The marker: a bright frame with a soft fill over the button's box.
  g.Save(g.Paint(kMarkerClear + kMarkerBoxWidth, kMarkerBoxHeight, [](int x, int y) {
           if (x < kMarkerClear) return Pixel{0};
           const int bx = x - kMarkerClear;
           const bool border = bx < 2 || y < 2 || bx >= kMarkerBoxWidth - 2 || y >= kMarkerBoxHeight - 2;
           return border ? MakePixel(250, 214, 120, 255) : MakePixel(250, 214, 120, 70);
         }),
         "system_speed.png");
}

// The yes/no dialog: 530x150, its buttons under the rectangles the dialog
// tests (screen (210,315)-(370,350) and (410,315)-(570,350) with the
// dialog at (136,225)).
void DrawDialog(Generator& g) {
  Compositor& draw = g.kit.draw;
  const int dialog = g.Paint(530, 150, [](int x, int y) {
    const int edge = std::min(std::min(x, 529 - x), std::min(y, 149 - y));
    if (edge < 2) return MakePixel(196, 170, 110, 255);
    return MakePixel(18, 24, 54, 235);
  });
  const int font = g.kit.text.CreateFont("", 17, 6, 34, 1);
  draw.SelectTarget(dialog);
  draw.SetBlend(1, 255);
  for (const auto& [x1, text] : {std::pair{74, "\x82\xcd\x82\xa2"}, std::pair{274, "\x82\xa2\x82\xa2\x82\xa6"}}) {
    draw.FillBox(x1, 90, x1 + 161, 126, MakeColour(40, 52, 96), true);
    draw.FillBox(x1, 90, x1 + 161, 126, MakeColour(196, 170, 110), false);
    Label(g, font, x1, 90, x1 + 161, 126, text, MakeColour(240, 236, 226));  // はい / いいえ
  }
  draw.SelectTarget(kBackBuffer);
  g.Save(dialog, "yes_no_dialog.png");
}

// The save and load screens' backgrounds: three slot rows and the back
// button under the rectangles the screens test.
void DrawSlotScreen(Generator& g, const char* titleSjis, Pixel tint, const std::string& name) {
  Compositor& draw = g.kit.draw;
  const int screen = g.Paint(800, 600, [tint](int, int y) {
    const double t = y / 600.0;
    return MakePixel(Clamp(PixelR(tint) * (0.6 + 0.4 * t)), Clamp(PixelG(tint) * (0.6 + 0.4 * t)),
                     Clamp(PixelB(tint) * (0.6 + 0.4 * t)), 255);
  });
  const int title = g.kit.text.CreateFont("", 27, 6, 34, 1);
  const int label = g.kit.text.CreateFont("", 17, 6, 34, 1);
  draw.SelectTarget(screen);
  draw.SetBlend(1, 255);
  g.kit.text.DrawString(60, 24, titleSjis, MakeColour(236, 214, 160), title);
  const int rows[3][2] = {{70, 190}, {230, 350}, {370, 490}};
  for (const auto& row : rows) {
    draw.SetBlend(1, 150);
    draw.FillBox(230, row[0], 751, row[1] + 1, MakeColour(10, 14, 34), true);
    draw.SetBlend(1, 255);
    draw.FillBox(230, row[0], 751, row[1] + 1, MakeColour(196, 170, 110), false);
    draw.FillBox(568, row[0] + 13, 703, row[0] + 115, MakeColour(60, 60, 70), false);  // the thumbnail's place
  }
  draw.FillBox(565, 530, 714, 574, MakeColour(40, 52, 96), true);
  draw.FillBox(565, 530, 714, 574, MakeColour(196, 170, 110), false);
  Label(g, label, 565, 530, 714, 574, "\x96\xdf\x82\xe9", MakeColour(240, 236, 226));  // 戻る
  draw.SelectTarget(kBackBuffer);
  g.Save(screen, name);
}

// The backlog's background: night blue fading down, faint horizontal ruling,
// translucent so the dimmed screen shows through; the page buttons along the
// bottom, each under the rectangle the viewer tests.
void DrawBacklog(Generator& g) {
  Compositor& draw = g.kit.draw;
  const int back = g.Paint(800, 600, [](int x, int y) {
    const double t = y / 600.0;
    const bool rule = (y % 28) == 10 && x > 60 && x < 780 && y < 560;
    return MakePixel(Clamp(16 + 20 * t + (rule ? 30 : 0)), Clamp(22 + 18 * t + (rule ? 30 : 0)),
                     Clamp(48 + 30 * t + (rule ? 40 : 0)), y < 556 ? 150 : 230);
  });
  const int label = g.kit.text.CreateFont("", 15, 6, 34, 1);
  const uint32_t ivory = MakeColour(240, 236, 226);
  draw.SelectTarget(back);
  draw.SetBlend(1, 255);
  auto button = [&](int x1, int y1, int x2, int y2, const char* text) {
    draw.FillBox(x1, y1, x2 + 1, y2 + 1, MakeColour(40, 52, 96), true);
    draw.FillBox(x1, y1, x2 + 1, y2 + 1, MakeColour(196, 170, 110), false);
    Label(g, label, x1, y1, x2 + 1, y2 + 1, text, ivory);
  };
  button(236, 570, 254, 593, "\x81\xe1");                      // ≪ five pages newer
  button(270, 568, 365, 588, "\x8e\x9f\x82\xd6");              // 次へ
  button(385, 560, 441, 591, "\x91\x4f\x82\xd6");              // 前へ
  button(462, 572, 483, 595, "\x81\xe2");                      // ≫ five pages older
  button(532, 568, 620, 595, "\x95\xc2\x82\xb6\x82\xe9");      // 閉じる
  draw.SelectTarget(kBackBuffer);
  g.Save(back, "his_2_back.png");
}

void DrawScreens(Generator& g) {
  DrawBacklog(g);
  DrawMenu(g);
  DrawDialog(g);
  DrawSlotScreen(g, "\x83\x5a\x81\x5b\x83\x75", MakePixel(40, 56, 110, 255), "save_menu.png");  // セーブ
  DrawSlotScreen(g, "\x83\x8d\x81\x5b\x83\x68", MakePixel(100, 46, 60, 255), "load_menu.png");  // ロード
}

// A small deterministic noise, for stars and grain.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  return x ^ (x >> 16);
}

double Mix(double a, double b, double t) { return a + (b - a) * t; }

// The three scenes of the story, painted: a night station under a moon, a
// train crossing a dusky river, and a pale morning over fields. The
// silhouettes are pure black, so a scene drawn with the transparency flag
// lets what is behind show through them.
Pixel NightStation(int x, int y) {
  const double t = y / 600.0;
  double r = Mix(8, 70, t * t), g = Mix(12, 40, t * t), b = Mix(40, 110, t);
  const double moon = std::hypot(x - 610, y - 140);
  if (moon < 38) return MakePixel(250, 244, 214, 255);
  if (moon < 120) {
    const double glow = (120 - moon) / 120;
    r += 70 * glow * glow, g += 70 * glow * glow, b += 60 * glow * glow;
  }
  if (y < 420 && Hash(static_cast<uint32_t>(x * 7919 + y * 104729)) % 1400 == 0) return MakePixel(235, 235, 255, 255);
  // The platform, its roof on two posts, a lamp, and a pinwheel on the fence.
  const bool post = (x > 90 && x < 100) || (x > 460 && x < 470);
  if (y > 470 || (y > 150 && y < 170 && x > 40 && x < 520) || (post && y > 160)) {
    return MakePixel(0, 0, 0, 255);
  }
  const double lamp = std::hypot(x - 280, y - 200);
  if (lamp < 80) {
    const double glow = (80 - lamp) / 80;
    r += 120 * glow * glow, g += 100 * glow * glow, b += 40 * glow * glow;
  }
  return MakePixel(Clamp(r), Clamp(g), Clamp(b), 255);
}

Pixel DuskRiver(int x, int y) {
  const double t = y / 600.0;
  double r = Mix(60, 250, t), g = Mix(40, 150, t), b = Mix(110, 90, t);
  if (y > 380) {
    // The river reflects the sky, broken into ripples.
    const double ripple = 0.85 + 0.15 * std::sin(x * 0.05 + y * 0.9);
    r *= ripple * 0.8, g *= ripple * 0.8, b *= ripple;
  }
  // The bridge and the train on it, windows lit.
  if (y > 330 && y < 345) return MakePixel(0, 0, 0, 255);
  if (y > 280 && y <= 330 && x > 120 && x < 700) {
    const bool window = y > 292 && y < 312 && (x - 130) % 36 < 22;
    return window ? MakePixel(255, 214, 140, 255) : MakePixel(0, 0, 0, 255);
  }
  if (y >= 345 && y < 380 && (x % 120) < 10) return MakePixel(0, 0, 0, 255);
  return MakePixel(Clamp(r), Clamp(g), Clamp(b), 255);
}

Pixel MorningFields(int x, int y) {
  const double t = y / 600.0;
  if (y < 360) {
    const double sun = std::hypot(x - 200, y - 300);
    double r = Mix(170, 250, t), g = Mix(200, 225, t), b = Mix(240, 200, t);
    if (sun < 60) return MakePixel(255, 250, 225, 255);
    if (sun < 220) {
      const double glow = (220 - sun) / 220;
      r += 30 * glow, g += 20 * glow;
    }
    return MakePixel(Clamp(r), Clamp(g), Clamp(b), 255);
  }
  // Rows of fields fading into the distance.
  const double row = std::sin((y - 360) * (0.05 + (y - 360) * 0.0004));
  return MakePixel(Clamp(110 + 30 * row), Clamp(150 + 40 * row - (x % 97 == 0) * 30), Clamp(80 + 15 * row), 255);
}

void DrawScenes(const std::string& data) {
  struct Scene {
    Pixel (*paint)(int, int);
    const char* name;
  };
  for (const Scene& scene : {Scene{NightStation, "station0.jpg"}, Scene{DuskRiver, "river000.jpg"},
                             Scene{MorningFields, "morning0.jpg"}}) {
    std::vector<Pixel> pixels(800 * 600);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) pixels[y * 800 + x] = scene.paint(x, y);
    }
    WriteFileReplacing(data + "/" + scene.name, EncodeJpeg({pixels.data(), 800, 600, 800}, 92));
  }
  // The pinwheel, an overlay with its own alpha: four coloured vanes.
  std::vector<Pixel> pinwheel(800 * 600, 0);
  const double cx = 640, cy = 380;
  const Pixel vanes[4] = {MakePixel(230, 80, 90, 255), MakePixel(250, 200, 70, 255), MakePixel(90, 170, 230, 255),
                          MakePixel(120, 210, 120, 255)};
  for (int y = 300; y < 600; ++y) {
    for (int x = 560; x < 720; ++x) {
      const double dx = x - cx, dy = y - cy, radius = std::hypot(dx, dy);
      if (x >= 638 && x <= 642 && y > cy) {
        pinwheel[y * 800 + x] = MakePixel(120, 90, 60, 255);  // the stick
      } else if (radius < 70) {
        const double angle = std::atan2(dy, dx) + M_PI;
        const int vane = static_cast<int>(angle / (M_PI / 2)) % 4;
        const double within = std::fmod(angle, M_PI / 2) / (M_PI / 2);
        if (within < 1 - radius / 70.0 * 0.7) {
          const Pixel v = vanes[vane];
          pinwheel[y * 800 + x] = (v & 0xFFFFFF) | (radius > 66 ? 0x80000000u : 0xFF000000u);
        }
      }
    }
  }
  WriteFileReplacing(data + "/kazagur0.png", EncodePng({pinwheel.data(), 800, 600, 800}, true));
}

// The music and the effects, synthesised: a gentle loop of soft triangle
// tones that joins seamlessly, a crossing bell, a train's rumble.
std::vector<int16_t> Synthesise(int rate, double seconds, double (*voice)(double)) {
  std::vector<int16_t> samples;
  const int frames = static_cast<int>(rate * seconds);
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(std::clamp(voice(static_cast<double>(i) / rate), -1.0, 1.0) * 20000));
    samples.push_back(v);
    samples.push_back(v);
  }
  return samples;
}

double Note(double t, double hertz, double start, double length) {
  if (t < start || t > start + length) return 0;
  const double local = t - start;
  const double envelope = std::min(1.0, local * 40) * std::exp(-local * 2.2) * std::min(1.0, (start + length - t) * 40);
  const double phase = std::fmod(local * hertz, 1.0);
  return envelope * (phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
}

double Music(double t) {
  // A minor, F, C, G: four bars of arpeggios over 8 seconds.
  static constexpr double kChords[4][3] = {{220.0, 261.6, 329.6}, {174.6, 220.0, 261.6},
                                           {261.6, 329.6, 392.0}, {196.0, 246.9, 293.7}};
  double v = 0;
  for (int beat = 0; beat < 32; ++beat) {
    const auto& chord = kChords[beat / 8];
    v += 0.35 * Note(t, chord[beat % 3] * (beat % 4 == 3 ? 2 : 1), beat * 0.25, 0.6);
    if (beat % 8 == 0) v += 0.25 * Note(t, chord[0] / 2, beat * 0.25, 1.9);
  }
  return v;
}

double Bell(double t) { return 0.5 * std::sin(2 * M_PI * (std::fmod(t, 0.5) < 0.25 ? 880 : 740) * t) * std::exp(-std::fmod(t, 0.25) * 6); }

double Rumble(double t) {
  const double beat = std::fmod(t, 0.6);
  const double clack = beat < 0.05 ? (1 - beat / 0.05) : 0;
  return 0.3 * std::sin(2 * M_PI * 55 * t) * std::min(1.0, t) * std::min(1.0, 2.5 - t) + 0.4 * clack * std::sin(2 * M_PI * 180 * t);
}

// An MP3 made by lame where it is installed (the build machine's encoder);
// otherwise the same sound as Ogg Vorbis, which plays just as well.
void WriteMp3(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  const std::string wav = path + ".source.wav";
  WriteFileReplacing(wav, EncodeWav16(samples, rate, 2));
  const std::string command = "lame --quiet -b 128 '" + wav + "' '" + path + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) WriteFileReplacing(path, EncodeOgg(samples, rate, 2, 0.3f));
  std::filesystem::remove(wav);
}

void MakeSounds(const std::string& data) {
  constexpr int kRate = 44100;
  // Music as Ogg Vorbis and as MP3 (through lame when it is at hand, else
  // the same Ogg), effects as WAV; every file is named .wav or .mp3, as the
  // script's commands name them, and read by its content.
  const auto music = Synthesise(kRate, 8.0, Music);
  WriteFileReplacing(data + "/BGM_yoru.wav", EncodeOgg(music, kRate, 2, 0.5f));
  const auto bell = Synthesise(kRate, 2.0, Bell);
  const auto rumble = Synthesise(kRate, 2.5, Rumble);
  WriteFileReplacing(data + "/se_bell0.wav", EncodeWav16(bell, kRate, 2));
  WriteFileReplacing(data + "/se_train.wav", EncodeWav16(rumble, kRate, 2));
  WriteMp3(data + "/BGM_asa0.mp3", music, kRate);
  WriteMp3(data + "/se_bell1.mp3", bell, kRate);
}

// UTF-8 to code page 932, with every line ending in CR LF.
std::string ScriptFromUtf8(const std::string& utf8) {
  std::string text;
  for (char c : utf8) {
    if (c == '\r') continue;
    if (c == '\n') text += '\r';
    text += c;
  }
  iconv_t converter = ::iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(text.size() * 2 + 16, '\0');
  char* in = text.data();
  char* o = out.data();
  size_t inLeft = text.size(), outLeft = out.size();
  const size_t result = ::iconv(converter, &in, &inLeft, &o, &outLeft);
  ::iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace
}  // namespace tategaki

int main(int argc, char** argv) {
  using namespace tategaki;
  if (argc != 3) {
    std::fputs("usage: tategaki-demo-gen SOURCE_DIR GAME_DIR\n", stderr);
    return 2;
  }
  const std::string source = argv[1], game = argv[2];
  std::filesystem::create_directories(game + "/data/system");
  Generator g;
  g.out = game + "/data/system";
  g.kit.text.SetPremultipliedCache(true);
  g.font = g.kit.text.CreateFont("", 27, 5, 35, 1);
  DrawWindowPieces(g);
  DrawFrame(g);
  DrawVerticalGlyphs(g);
  DrawTransitionStrips(g);
  DrawScreens(g);

  DrawScenes(game + "/data");
  MakeSounds(game + "/data");

  for (const char* name : {"000_0001.txt", "scene002.txt"}) {
    std::ifstream in(source + "/" + name, std::ios::binary);
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string script = ScriptFromUtf8(utf8);
    if (script.empty() ||
        !WriteFileReplacing(game + "/data/" + name, std::vector<uint8_t>(script.begin(), script.end()))) {
      std::fprintf(stderr, "tategaki-demo-gen: cannot convert %s/%s\n", source.c_str(), name);
      return 1;
    }
  }
  return 0;
}
