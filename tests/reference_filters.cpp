#include "tests/reference_filters.h"

#include <algorithm>
#include <cmath>

#include "platform/draw/filters.h"

namespace tategaki::test {
namespace {

// One pass along lines: `at(line, position)` names a pixel.
template <typename At>
std::vector<Pixel> Pass(const std::vector<double>& w, int lines, int length, At at, int width,
                        bool horizontal) {
  std::vector<Pixel> out(static_cast<size_t>(lines) * length);
  const int n = static_cast<int>(w.size());
  for (int line = 0; line < lines; ++line) {
    for (int position = 0; position < length; ++position) {
      auto p = [&](int t) { return at(line, std::clamp(position + t, 0, length - 1)); };
      Pixel result = 0;
      for (int shift : {0, 8, 16, 24}) {
        auto channel = [&](int t) { return static_cast<double>((p(t) >> shift) & 0xFF); };
        double v = w[0] * channel(0);
        for (int j = 1; j < n; ++j) {
          v += w[j] / 2 * (channel(-(2 * j - 1)) + channel(-2 * j) + channel(2 * j - 1) + channel(2 * j));
        }
        result |= static_cast<Pixel>(std::lround(v)) << shift;
      }
      const int x = horizontal ? position : line, y = horizontal ? line : position;
      out[static_cast<size_t>(y) * width + x] = result;
    }
  }
  return out;
}

}  // namespace

std::vector<Pixel> ReferenceBlur(const std::vector<Pixel>& pixels, int width, int height,
                                 int widthClass, int strength) {
  const std::vector<double> w = BlurWeights(widthClass, strength);
  const std::vector<Pixel> across = Pass(
      w, height, width, [&](int y, int x) { return pixels[static_cast<size_t>(y) * width + x]; },
      width, true);
  return Pass(
      w, width, height, [&](int x, int y) { return across[static_cast<size_t>(y) * width + x]; },
      width, false);
}

}  // namespace tategaki::test
