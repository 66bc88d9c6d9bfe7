#include "platform/sdl/frame_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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
  const uint32_t* source = frame + static_cast<ptrdiff_t>(row) * kPictureWidth;
  for (size_t x = 0; x < columns_.size(); ++x) {
    const ScaleTap& tap = columns_[x];
    out[x] = tap.weight == 0 ? source[tap.a] : Blend(source[tap.a], source[tap.b], static_cast<uint32_t>(tap.weight));
  }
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
    const auto weight = static_cast<uint32_t>(tap.weight);
    for (size_t x = 0; x < columns_.size(); ++x) picture[x] = Blend(first[x], second[x], weight);
  }
}

}  // namespace tategaki
