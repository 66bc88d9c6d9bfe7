#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/filters.h"

namespace tategaki {
namespace {

// Sums are kept in 1/64 of a channel step in 16-bit lanes; weights are
// 16-bit fractions of 65536. A group is the four taps that share a weight.
constexpr int kFractionBits = 6;

struct FixedKernel {
  uint32_t centre;                // weight of P(0), up to 65536
  std::vector<uint16_t> groups;   // weight of each group j = 1 ... n-1
  int reach;                      // taps on each side: 2n - 2
};

FixedKernel MakeFixedKernel(int widthArgument, int strengthHundredths) {
  const std::vector<double> w = BlurWeights(widthArgument, strengthHundredths);
  FixedKernel kernel;
  uint32_t used = 0;
  for (size_t j = 1; j < w.size(); ++j) {
    const auto weight = static_cast<uint16_t>(std::lround(w[j] / 2 * 65536.0));
    kernel.groups.push_back(weight);
    used += 4u * weight;
  }
  // The centre takes what rounding left over, so the weights sum to exactly
  // 1 and a flat image stays flat.
  kernel.centre = 65536u - used;
  kernel.reach = 2 * static_cast<int>(w.size()) - 2;
  return kernel;
}

__attribute__((target_clones("avx2", "default")))
void StartWithCentre(uint16_t* sum, const uint8_t* centre, uint32_t weight, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    sum[i] = static_cast<uint16_t>((centre[i] * weight) >> (16 - kFractionBits));
  }
}

__attribute__((target_clones("avx2", "default")))
void AddGroup(uint16_t* sum, const uint8_t* a, const uint8_t* b, const uint8_t* c,
              const uint8_t* d, uint16_t weight, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const auto four = static_cast<uint16_t>((a[i] + b[i] + c[i] + d[i]) << kFractionBits);
    sum[i] = static_cast<uint16_t>(sum[i] + ((static_cast<uint32_t>(four) * weight) >> 16));
  }
}

__attribute__((target_clones("avx2", "default")))
void Finish(uint8_t* out, const uint16_t* sum, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = (sum[i] + (1u << (kFractionBits - 1))) >> kFractionBits;
    out[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

// One output line from the lines tap(-reach) ... tap(reach), each a run of
// `n` channel bytes.
template <typename TapAt>
void BlurLine(uint8_t* out, uint16_t* sum, const FixedKernel& kernel, size_t n, TapAt tap) {
  StartWithCentre(sum, tap(0), kernel.centre, n);
  for (size_t g = 0; g < kernel.groups.size(); ++g) {
    const int j = static_cast<int>(g) + 1;
    AddGroup(sum, tap(-(2 * j - 1)), tap(-2 * j), tap(2 * j - 1), tap(2 * j), kernel.groups[g], n);
  }
  Finish(out, sum, n);
}

}  // namespace

std::vector<double> BlurWeights(int widthArgument, int strengthHundredths) {
  const int widthClass = widthArgument <= 8 ? 8 : widthArgument <= 16 ? 16 : 32;
  const int n = widthClass / 2;
  const double s = std::max(strengthHundredths / 100.0, 1e-10);
  std::vector<double> w(n);
  for (int j = 0; j < n; ++j) w[j] = std::exp(-0.5 * j * j / s);
  double total = w[0];
  for (int j = 1; j < n; ++j) total += 2 * w[j];
  for (double& weight : w) weight /= total;
  return w;
}

void Blur(const Surface& image, int widthArgument, int strengthHundredths) {
  if (image.Empty()) return;
  const FixedKernel kernel = MakeFixedKernel(widthArgument, strengthHundredths);
  const int width = image.width, height = image.height, reach = kernel.reach;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint16_t> sum(std::max<size_t>(rowBytes, 1));

  // Horizontal pass into a copy: each row is padded with its edge pixels so
  // that every tap is a plain offset into it.
  std::vector<Pixel> padded(static_cast<size_t>(width + 2 * reach));
  std::vector<Pixel> across(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const Pixel* row = image.Row(y);
    for (int x = -reach; x < width + reach; ++x) padded[x + reach] = row[std::clamp(x, 0, width - 1)];
    const auto* base = reinterpret_cast<const uint8_t*>(padded.data() + reach);
    BlurLine(reinterpret_cast<uint8_t*>(across.data() + static_cast<size_t>(y) * width), sum.data(),
             kernel, rowBytes, [base](int t) { return base + 4 * t; });
  }
  // Vertical pass back into the image: taps are whole rows, clamped.
  for (int y = 0; y < height; ++y) {
    BlurLine(reinterpret_cast<uint8_t*>(image.Row(y)), sum.data(), kernel, rowBytes,
             [&across, y, height, width](int t) {
               const int row = std::clamp(y + t, 0, height - 1);
               return reinterpret_cast<const uint8_t*>(across.data() + static_cast<size_t>(row) * width);
             });
  }
}

bool HalfSize(const Surface& image, int factor) {
  if (factor < 2) return false;
  const int block = factor == 2 ? 2 : factor <= 4 ? 4 : 8;
  const int outWidth = image.width / block, outHeight = image.height / block;
  const uint32_t count = static_cast<uint32_t>(block * block);
  // Rows are written in order and each output row lies at or above the
  // rows it reads, so the reduction can work in place.
  for (int y = 0; y < outHeight; ++y) {
    for (int x = 0; x < outWidth; ++x) {
      uint32_t total[4] = {0, 0, 0, 0};
      for (int by = 0; by < block; ++by) {
        const Pixel* row = image.Row(y * block + by) + x * block;
        for (int bx = 0; bx < block; ++bx) {
          const Pixel p = row[bx];
          total[0] += PixelB(p), total[1] += PixelG(p), total[2] += PixelR(p), total[3] += PixelA(p);
        }
      }
      image.Row(y)[x] = MakePixel(total[2] / count, total[1] / count, total[0] / count, total[3] / count);
    }
  }
  return true;
}

}  // namespace tategaki
