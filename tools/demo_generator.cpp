// Builds the bundled demo novel from the sources in demo/: the interface
// pictures every game of the engine loads, drawn with our own compositor
// and text engine, and the script converted from UTF-8 to Shift-JIS with
// CR LF line ends.
//
// usage: tategaki-demo-gen SOURCE_DIR GAME_DIR
#include <iconv.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_write.h"
#include "platform/kit.h"
#include "platform/picture_decode.h"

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

void DrawScreens(Generator& g) {
  // The backlog's background: night blue fading down, faint horizontal ruling.
  g.Save(g.Paint(800, 600, [](int x, int y) {
           const double t = y / 600.0;
           const bool rule = (y % 28) == 0 && x > 60 && x < 780;
           return MakePixel(Clamp(16 + 20 * t + (rule ? 10 : 0)), Clamp(22 + 18 * t + (rule ? 10 : 0)),
                            Clamp(48 + 30 * t + (rule ? 14 : 0)), 240);
         }),
         "his_2_back.png");
  // The menu strip at the left edge and the marker of the chosen speed.
  g.Save(g.Paint(60, 600, [](int x, int) { return MakePixel(20, 26, 56, Clamp(210 - x)); }), "system_left.png");
  g.Save(g.Paint(40, 24, [](int x, int y) {
           const bool border = x == 0 || y == 0 || x == 39 || y == 23;
           return border ? MakePixel(230, 200, 130, 255) : MakePixel(230, 200, 130, 60);
         }),
         "system_speed.png");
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

  std::ifstream in(source + "/000_0001.txt", std::ios::binary);
  const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string script = ScriptFromUtf8(utf8);
  if (script.empty() || !WriteFileReplacing(game + "/data/000_0001.txt", std::vector<uint8_t>(script.begin(), script.end()))) {
    std::fprintf(stderr, "tategaki-demo-gen: cannot convert %s/000_0001.txt\n", source.c_str());
    return 1;
  }
  return 0;
}
