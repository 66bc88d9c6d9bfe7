// tategaki-icon-gen: draws tategaki's icon, a page of vertical text on the
// dark blue of a novel's text window: columns of characters set from right
// to left, the last one stopping at the wait mark. The same few shapes are
// written as SVG and rasterised here into the PNG sizes of the hicolor
// theme, so the two never differ.
//
//   tategaki-icon-gen NAME OUTDIR
//
// writes OUTDIR/scalable/apps/NAME.svg and OUTDIR/SIZExSIZE/apps/NAME.png.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/draw/picture_decode.h"
#include "platform/draw/pixel.h"
#include "platform/files/file_write.h"

namespace {

using tategaki::Pixel;

// Coordinates on a canvas of 256 x 256 units.
constexpr double kCanvas = 256;

struct Colour {
  int r, g, b;
};

// A rectangle with round corners, or a triangle.
struct Shape {
  enum Kind { kRoundRect, kTriangle } kind;
  double x, y, w, h, radius;        // kRoundRect
  double px[3] = {}, py[3] = {};    // kTriangle
  Colour colour;
};

std::vector<Shape> IconShapes() {
  const Colour window{38, 50, 79}, paper{243, 233, 210}, mark{224, 96, 64};
  std::vector<Shape> shapes;
  shapes.push_back({Shape::kRoundRect, 16, 16, 224, 224, 36, {}, {}, window});
  // Three columns, the first on the right, of characters 30 units square
  // with 10 between them; the third breaks off at the wait mark.
  const double columnX[] = {166, 113, 60};
  const int characters[] = {5, 4, 2};
  for (int column = 0; column < 3; ++column) {
    for (int i = 0; i < characters[column]; ++i) {
      shapes.push_back({Shape::kRoundRect, columnX[column], 44 + 36.0 * i, 30, 28, 7, {}, {}, paper});
    }
  }
  const double markTop = 44 + 36.0 * 2 + 6;
  Shape triangle{Shape::kTriangle, 0, 0, 0, 0, 0, {60, 90, 75}, {markTop, markTop, markTop + 22}, mark};
  shapes.push_back(triangle);
  return shapes;
}

std::string Hex(Colour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string Svg(const std::vector<Shape>& shapes) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
  char line[256];
  for (const Shape& s : shapes) {
    if (s.kind == Shape::kRoundRect) {
      std::snprintf(line, sizeof line, "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n",
                    s.x, s.y, s.w, s.h, s.radius, Hex(s.colour).c_str());
    } else {
      std::snprintf(line, sizeof line, "  <polygon points=\"%g,%g %g,%g %g,%g\" fill=\"%s\"/>\n", s.px[0], s.py[0],
                    s.px[1], s.py[1], s.px[2], s.py[2], Hex(s.colour).c_str());
    }
    out += line;
  }
  return out + "</svg>\n";
}

bool Inside(const Shape& s, double x, double y) {
  if (s.kind == Shape::kRoundRect) {
    if (x < s.x || y < s.y || x >= s.x + s.w || y >= s.y + s.h) return false;
    // Within a corner's square, the point must be within its circle.
    const double cx = std::clamp(x, s.x + s.radius, s.x + s.w - s.radius);
    const double cy = std::clamp(y, s.y + s.radius, s.y + s.h - s.radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= s.radius * s.radius;
  }
  // The same side of all three edges.
  double sign = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const double cross = (s.px[j] - s.px[i]) * (y - s.py[i]) - (s.py[j] - s.py[i]) * (x - s.px[i]);
    if (cross != 0 && sign != 0 && (cross > 0) != (sign > 0)) return false;
    if (cross != 0) sign = cross;
  }
  return true;
}

// Each pixel is the average of 8 x 8 samples, each taking the colour of the
// topmost shape it falls in, or nothing; colours are averaged weighted by
// coverage, so edges carry straight (not premultiplied) alpha.
std::vector<Pixel> Rasterise(const std::vector<Shape>& shapes, int size) {
  constexpr int kSamples = 8;
  std::vector<Pixel> pixels(static_cast<size_t>(size) * static_cast<size_t>(size));
  const double unit = kCanvas / size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) * unit, y = (py + (sy + 0.5) / kSamples) * unit;
          for (auto s = shapes.rbegin(); s != shapes.rend(); ++s) {
            if (!Inside(*s, x, y)) continue;
            r += s->colour.r;
            g += s->colour.g;
            b += s->colour.b;
            covered += 1;
            break;
          }
        }
      }
      Pixel& out = pixels[static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)];
      if (covered == 0) continue;
      auto channel = [covered](double sum) { return static_cast<uint32_t>(std::lround(sum / covered)); };
      out = tategaki::MakePixel(channel(r), channel(g), channel(b),
                                static_cast<uint32_t>(std::lround(covered * 255.0 / (kSamples * kSamples))));
    }
  }
  return pixels;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!tategaki::MakeDirectories(path.substr(0, path.rfind('/'))) || !tategaki::WriteFileReplacing(path, bytes)) {
    std::fprintf(stderr, "tategaki-icon-gen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: tategaki-icon-gen NAME OUTDIR\n", stderr);
    return 2;
  }
  const std::string name = argv[1], out = argv[2];
  const std::vector<Shape> shapes = IconShapes();
  const std::string svg = Svg(shapes);
  if (!Write(out + "/scalable/apps/" + name + ".svg", std::vector<uint8_t>(svg.begin(), svg.end()))) return 1;
  for (int size : {48, 128, 256}) {
    std::vector<Pixel> pixels = Rasterise(shapes, size);
    const tategaki::Surface surface{pixels.data(), size, size, size};
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::vector<uint8_t> png = tategaki::EncodePng(surface, true);
    if (png.empty() || !Write(out + "/" + folder + "/apps/" + name + ".png", png)) return 1;
  }
  return 0;
}
