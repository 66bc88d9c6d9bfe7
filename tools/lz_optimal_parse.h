// The packer's slowest and smallest parse: among every way of cutting the
// input into literals and the matches the finder offers, the one that takes
// the fewest coded bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tategaki {

std::vector<uint8_t> LzEncodeOptimal(std::span<const uint8_t> input, uint8_t escape, int chainDepth);

}  // namespace tategaki
