#include "tests/reference_filters.h"

#include <algorithm>
#include <cmath>

namespace tategaki::test {
namespace {

// The weights from their formula: width class d = 8, 16 or 32 by the width
// argument, d / 2 weights w[j] = exp(-j^2 / 2s) with s the strength in
// hundredths (at least 1e-10), normalised so that w[0] + 2 (w[1] + ... +
// w[n-1]) = 1. Written here again rather than taken from the filter, so that
// an error in the filter's weights shows in its output.
std::vector<double> FormulaWeights(int widthArgument, int strengthHundredths) {
  const int widthClass = widthArgument <= 8 ? 8 : widthArgument <= 16 ? 16 : 32;
  const double s = std::max(strengthHundredths / 100.0, 1e-10);
  std::vector<double> w;
  for (int j = 0; j < widthClass / 2; ++j) w.push_back(std::exp(-0.5 * j * j / s));
  double total = 0;
  for (size_t j = 0; j < w.size(); ++j) total += j == 0 ? w[j] : 2 * w[j];
  for (double& weight : w) weight /= total;
  return w;
}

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
  const std::vector<double> w = FormulaWeights(widthClass, strength);
  const std::vector<Pixel> across = Pass(
      w, height, width, [&](int y, int x) { return pixels[static_cast<size_t>(y) * width + x]; },
      width, true);
  return Pass(
      w, width, height, [&](int x, int y) { return across[static_cast<size_t>(y) * width + x]; },
      width, false);
}

}  // namespace tategaki::test
