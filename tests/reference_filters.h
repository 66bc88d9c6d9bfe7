// Plain, slow filters written straight from their formulas in double
// precision: what the fast code is checked against, and what the
// benchmarks compare it with.
#pragma once

#include <vector>

#include "platform/draw/pixel.h"

namespace tategaki::test {

// Two passes, horizontal then vertical, each rounded to whole channel steps
// as an 8-bit image holds them between the passes.
std::vector<Pixel> ReferenceBlur(const std::vector<Pixel>& pixels, int width, int height,
                                 int widthClass, int strength);

}  // namespace tategaki::test
