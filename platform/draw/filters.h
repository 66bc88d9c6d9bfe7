// The compositor's filters: the Gaussian blur and the half-size reduction,
// both in place on an image's pixels.
#pragma once

#include <vector>

#include "platform/draw/pixel.h"

namespace tategaki {

// The blur's weights w[0] ... w[n-1] for a width argument and a strength in
// hundredths: width class 8, 16 or 32 gives n = 4, 8 or 16; s = strength /
// 100 (at least 1e-10); w[j] = exp(-j^2 / (2 s)), normalised so that
// w[0] + 2 (w[1] + ... + w[n-1]) = 1.
std::vector<double> BlurWeights(int widthArgument, int strengthHundredths);

// Blurs all four channels: a horizontal pass, then a vertical one. Each
// output is w[0] P(0) + sum over j of w[j]/2 (P(-(2j-1)) + P(-2j) + P(2j-1)
// + P(2j)); positions past an edge take the edge pixel.
void Blur(const Surface& image, int widthArgument, int strengthHundredths);
// The bytes of the calling thread's blur scratch.
size_t BlurScratchBytes();

// Writes the image reduced by 2 (factor 2), 4 (3 or 4) or 8 (5 and above)
// into its own top-left corner: each channel the integer part of the
// average of its block. False for a factor below 2.
bool HalfSize(const Surface& image, int factor);

}  // namespace tategaki
