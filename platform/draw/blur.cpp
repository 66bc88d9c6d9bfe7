#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/filters.h"

#include "platform/draw/blur_vector.h"

namespace tategaki {
namespace {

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

struct BlurKernels {
  size_t (*line)(const BlurLine&, size_t);
  size_t (*pairs)(uint16_t*, const uint8_t*, const uint8_t*, size_t);
};

#if defined(__x86_64__) || defined(__i386__)
BlurKernels ChooseBlurKernels() {
  __builtin_cpu_init();  // this runs among the static constructors
  if (__builtin_cpu_supports("avx2")) return {BlurLineAvx2, PairSumsAvx2};
  return {BlurLineSse2, PairSumsSse2};
}
#elif defined(__EMSCRIPTEN__)
// Every browser with WebAssembly's vectors (the page needs them) runs the
// SSE2 kernels.
BlurKernels ChooseBlurKernels() { return {BlurLineSse2, PairSumsSse2}; }
#else
// No vector kernels for this processor: the scalar paths do every pixel,
// to the same bytes.
size_t NoVectorLine(const BlurLine&, size_t) { return 0; }
size_t NoVectorPairs(uint16_t*, const uint8_t*, const uint8_t*, size_t) { return 0; }
BlurKernels ChooseBlurKernels() { return {NoVectorLine, NoVectorPairs}; }
#endif

// Chosen once for the processor the program runs on.
const BlurKernels kBlurKernels = ChooseBlurKernels();

void PairSums(uint16_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = kBlurKernels.pairs(out, a, b, n); i < n; ++i) {
    out[i] = static_cast<uint16_t>((a[i] + b[i]) << 6);
  }
}

// One output line; the vector kernel's arithmetic, lane by lane, for the
// bytes it leaves.
void RunLine(const BlurLine& line, size_t n) {
  for (size_t i = kBlurKernels.line(line, n); i < n; ++i) {
    uint32_t sum = ((uint32_t{line.centre[i]} << 6) * line.centreWeight) >> 16;
    for (size_t g = 0; g < line.groups; ++g) {
      const uint32_t four = uint32_t{line.pairs[2 * g][i]} + line.pairs[2 * g + 1][i];
      sum += (four * line.weights[g]) >> 16;
    }
    const uint32_t v = (sum + 32) >> 6;
    line.out[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

const uint8_t* Bytes(const Pixel* p) { return reinterpret_cast<const uint8_t*>(p); }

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

namespace {

// The passes' scratch, kept between calls: a screen blurs a full-screen copy
// each time it opens, and fresh memory for it would fault in page by page.
// Made at the first blur (6 MB a screen's size), not before: a reader who
// never opens a screen never pays for it.
struct BlurScratch {
  std::vector<Pixel> padded, across;
  std::vector<uint16_t> rowPairs, columnPairs;
};

template <typename T>
T* Sized(std::vector<T>& buffer, size_t n) {
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

thread_local BlurScratch scratch;

}  // namespace

size_t BlurScratchBytes() {
  return (scratch.padded.capacity() + scratch.across.capacity()) * sizeof(Pixel) +
         (scratch.rowPairs.capacity() + scratch.columnPairs.capacity()) * sizeof(uint16_t);
}

void Blur(const Surface& image, int widthArgument, int strengthHundredths) {
  if (image.Empty()) return;
  const FixedKernel kernel = MakeFixedKernel(widthArgument, strengthHundredths);
  if (kernel.centre >= 65536) return;  // every other weight rounds to 0
  const int width = image.width, height = image.height, reach = kernel.reach;
  const size_t rowBytes = static_cast<size_t>(width) * 4;

  BlurLine line{};
  line.groups = kernel.groups.size();
  line.centreWeight = static_cast<uint16_t>(kernel.centre);
  std::copy(kernel.groups.begin(), kernel.groups.end(), line.weights);

  // Horizontal pass into a copy. Each row is padded with its edge pixels,
  // and the pair sums of neighbouring pixels are made once per row.
  const int paddedWidth = width + 2 * reach;
  Pixel* const padded = Sized(scratch.padded, static_cast<size_t>(paddedWidth));
  const size_t rowPairCount = static_cast<size_t>(paddedWidth - 1) * 4;
  uint16_t* const rowPairs = Sized(scratch.rowPairs, rowPairCount);
  Pixel* const across = Sized(scratch.across, static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const Pixel* row = image.Row(y);
    for (int x = -reach; x < width + reach; ++x) padded[x + reach] = row[std::clamp(x, 0, width - 1)];
    PairSums(rowPairs, Bytes(padded), Bytes(padded + 1), rowPairCount);
    line.out = reinterpret_cast<uint8_t*>(across + static_cast<size_t>(y) * width);
    line.centre = Bytes(padded + reach);
    for (size_t g = 0; g < line.groups; ++g) {
      const int j = static_cast<int>(g) + 1;
      line.pairs[2 * g] = rowPairs + 4 * (reach - 2 * j);
      line.pairs[2 * g + 1] = rowPairs + 4 * (reach + 2 * j - 1);
    }
    RunLine(line, rowBytes);
  }

  // Vertical pass back into the image: pair sums of neighbouring rows, the
  // rows past the edges clamped.
  auto acrossRow = [&](int y) {
    return Bytes(across + static_cast<size_t>(std::clamp(y, 0, height - 1)) * width);
  };
  const int pairRows = height + 2 * reach - 1;
  uint16_t* const columnPairs = Sized(scratch.columnPairs, static_cast<size_t>(pairRows) * rowBytes);
  auto pairRow = [&](int m) { return columnPairs + static_cast<size_t>(m) * rowBytes; };
  for (int m = 0; m < pairRows; ++m) PairSums(pairRow(m), acrossRow(m - reach), acrossRow(m - reach + 1), rowBytes);
  for (int y = 0; y < height; ++y) {
    line.out = reinterpret_cast<uint8_t*>(image.Row(y));
    line.centre = acrossRow(y);
    for (size_t g = 0; g < line.groups; ++g) {
      const int j = static_cast<int>(g) + 1;
      line.pairs[2 * g] = pairRow(y - 2 * j + reach);
      line.pairs[2 * g + 1] = pairRow(y + 2 * j - 1 + reach);
    }
    RunLine(line, rowBytes);
  }
}

namespace {

// The 2x2 case, which the engine uses: two channels at a time in the
// halves of a 32-bit word (four values of at most 255 fit in 16 bits).
void HalfSizeBy2(const Surface& image, int outWidth, int outHeight) {
  constexpr uint32_t kEven = 0x00FF00FF;
  for (int y = 0; y < outHeight; ++y) {
    const Pixel* top = image.Row(2 * y);
    const Pixel* bottom = image.Row(2 * y + 1);
    Pixel* out = image.Row(y);
    for (int x = 0; x < outWidth; ++x) {
      const Pixel a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
      const uint32_t blueRed = (a & kEven) + (b & kEven) + (c & kEven) + (d & kEven);
      const uint32_t greenAlpha =
          ((a >> 8) & kEven) + ((b >> 8) & kEven) + ((c >> 8) & kEven) + ((d >> 8) & kEven);
      out[x] = ((blueRed >> 2) & kEven) | (((greenAlpha >> 2) & kEven) << 8);
    }
  }
}

}  // namespace

bool HalfSize(const Surface& image, int factor) {
  if (factor < 2) return false;
  const int block = factor == 2 ? 2 : factor <= 4 ? 4 : 8;
  const int outWidth = image.width / block, outHeight = image.height / block;
  // Rows are written in order and each output row lies at or above the
  // rows it reads (and left of the pixels it reads in the same row), so the
  // reduction can work in place.
  if (block == 2) {
    HalfSizeBy2(image, outWidth, outHeight);
    return true;
  }
  const uint32_t count = static_cast<uint32_t>(block * block);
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
