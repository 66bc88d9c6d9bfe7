#include "platform/sdl/frame_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tategaki {
namespace {

// p and q blended, q weighing `weight` 256ths; two channels at a time in
// 16-bit lanes (255 * 256 + 128 still fits).
inline uint32_t Blend(uint32_t p, uint32_t q, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t redBlue = (((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
  const uint32_t alphaGreen =
      (((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * weight + 0x00800080u) & 0xFF00FF00u;
  return redBlue | alphaGreen;
}

#if defined(__SSE2__)
// Blend over four pixels a lane, the same arithmetic as Blend's: every
// product and sum fits an unsigned 16-bit lane.
inline __m128i BlendHalf(__m128i p, __m128i q, __m128i keep, __m128i weight) {
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p, keep), _mm_mullo_epi16(q, weight)),
                                    _mm_set1_epi16(128));
  return _mm_srli_epi16(sum, 8);
}

inline __m128i Blend4(__m128i p, __m128i q, __m128i weightLow, __m128i weightHigh) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
  const __m128i low = BlendHalf(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero),
                                _mm_sub_epi16(full, weightLow), weightLow);
  const __m128i high = BlendHalf(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero),
                                 _mm_sub_epi16(full, weightHigh), weightHigh);
  return _mm_packus_epi16(low, high);
}
#endif

// out = first blended with second, second weighing `weight` 256ths.
void BlendRows(const uint32_t* first, const uint32_t* second, uint32_t weight, uint32_t* out, size_t count) {
  size_t x = 0;
#if defined(__SSE2__)
  const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
  for (; x + 4 <= count; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Blend4(p, q, w, w));
  }
#endif
  for (; x < count; ++x) out[x] = Blend(first[x], second[x], weight);
}

// One picture row scaled across by the column taps; `blends` when any
// column blends two pixels.
void ScaleAcross(const uint32_t* source, const std::vector<ScaleTap>& columns, [[maybe_unused]] bool blends,
                 uint32_t* out) {
  size_t x = 0;
#if defined(__SSE2__)
  for (; blends && x + 4 <= columns.size(); x += 4) {
    const ScaleTap* t = &columns[x];
    const __m128i p = _mm_setr_epi32(static_cast<int>(source[t[0].a]), static_cast<int>(source[t[1].a]),
                                     static_cast<int>(source[t[2].a]), static_cast<int>(source[t[3].a]));
    const __m128i q = _mm_setr_epi32(static_cast<int>(source[t[0].b]), static_cast<int>(source[t[1].b]),
                                     static_cast<int>(source[t[2].b]), static_cast<int>(source[t[3].b]));
    auto lanes = [](int w0, int w1) {
      return _mm_setr_epi16(static_cast<short>(w0), static_cast<short>(w0), static_cast<short>(w0),
                            static_cast<short>(w0), static_cast<short>(w1), static_cast<short>(w1),
                            static_cast<short>(w1), static_cast<short>(w1));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     Blend4(p, q, lanes(t[0].weight, t[1].weight), lanes(t[2].weight, t[3].weight)));
  }
#endif
  for (; x < columns.size(); ++x) {
    const ScaleTap& tap = columns[x];
    out[x] = tap.weight == 0 ? source[tap.a] : Blend(source[tap.a], source[tap.b], static_cast<uint32_t>(tap.weight));
  }
}

}  // namespace

std::vector<ScaleTap> ScaleTaps(int sourceLength, int outputLength, int factor, bool nearest) {
  std::vector<ScaleTap> taps(static_cast<size_t>(std::max(0, outputLength)));
  if (sourceLength <= 0 || outputLength <= 0) return taps;
  for (int d = 0; d < outputLength; ++d) {
    ScaleTap& tap = taps[static_cast<size_t>(d)];
    if (nearest) {
      // The texel whose centre is nearest the output pixel's centre.
      const int64_t i = (2 * int64_t{d} + 1) * sourceLength / (2 * int64_t{outputLength});
      tap.a = tap.b = static_cast<int>(std::min<int64_t>(i, sourceLength - 1));
      continue;
    }
    // In 256ths of a texel of the enlarged picture: the sampling point,
    // less half a texel, so that its whole part is the left texel.
    const int64_t enlarged = int64_t{sourceLength} * factor;
    const int64_t at = (2 * int64_t{d} + 1) * enlarged * 128 / outputLength - 128;
    if (at <= 0) continue;  // before the first centre: the edge texel alone
    const int64_t left = at >> 8;
    const int64_t right = std::min(left + 1, enlarged - 1);
    tap.a = static_cast<int>(left / factor);
    tap.b = static_cast<int>(right / factor);
    tap.weight = tap.a == tap.b ? 0 : static_cast<int>(at & 255);
    if (tap.weight == 0) tap.b = tap.a;
  }
  return taps;
}

const uint32_t* FrameScaler::AcrossRow(const uint32_t* frame, int row) {
  for (int slot = 0; slot < 2; ++slot) {
    if (acrossRow_[slot] == row) return across_[slot].data();
  }
  // Rows are asked in order, so the slot not holding the other row of the
  // pair being blended is the one to reuse: the lower row.
  const int slot = acrossRow_[0] < acrossRow_[1] ? 0 : 1;
  std::vector<uint32_t>& out = across_[slot];
  out.resize(columns_.size());
  ScaleAcross(frame + static_cast<ptrdiff_t>(row) * kPictureWidth, columns_, blendsAcross_, out.data());
  acrossRow_[slot] = row;
  return out.data();
}

void FrameScaler::Scale(const uint32_t* frame, uint32_t* out, int width, int height, int pitch, ScaleMode mode) {
  if (width <= 0 || height <= 0) return;
  if (width != width_ || height != height_ || mode != mode_) {
    width_ = width;
    height_ = height;
    mode_ = mode;
    fit_ = FitPicture(width, height);
    int factor = 1;
    bool nearest = mode == ScaleMode::kNearest;
    if (mode == ScaleMode::kSharp) {
      factor = SharpFactor(width, height);
      // A whole multiple: nothing to smooth.
      nearest = fit_.width == factor * kPictureWidth && fit_.height == factor * kPictureHeight;
    }
    columns_ = ScaleTaps(kPictureWidth, fit_.width, factor, nearest);
    rows_ = ScaleTaps(kPictureHeight, fit_.height, factor, nearest);
    blendsAcross_ = std::any_of(columns_.begin(), columns_.end(), [](const ScaleTap& tap) { return tap.weight != 0; });
  }
  acrossRow_[0] = acrossRow_[1] = -1;

  auto rowAt = [&](int y) { return out + static_cast<ptrdiff_t>(y) * pitch; };
  for (int y = 0; y < height; ++y) {
    uint32_t* line = rowAt(y);
    const int inside = y - fit_.y;
    if (inside < 0 || inside >= fit_.height) {
      std::fill(line, line + width, 0xFF000000u);
      continue;
    }
    std::fill(line, line + fit_.x, 0xFF000000u);
    std::fill(line + fit_.x + fit_.width, line + width, 0xFF000000u);
    uint32_t* picture = line + fit_.x;
    const ScaleTap& tap = rows_[static_cast<size_t>(inside)];
    if (inside > 0) {
      const ScaleTap& above = rows_[static_cast<size_t>(inside - 1)];
      if (above.a == tap.a && above.b == tap.b && above.weight == tap.weight) {
        std::memcpy(picture, rowAt(y - 1) + fit_.x, columns_.size() * 4);
        continue;
      }
    }
    const uint32_t* first = AcrossRow(frame, tap.a);
    if (tap.weight == 0) {
      std::memcpy(picture, first, columns_.size() * 4);
      continue;
    }
    const uint32_t* second = AcrossRow(frame, tap.b);
    BlendRows(first, second, static_cast<uint32_t>(tap.weight), picture, columns_.size());
  }
}

}  // namespace tategaki
