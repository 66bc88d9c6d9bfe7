#include "tools/lz_optimal_parse.h"

#include <algorithm>

#include "tools/lz_match_finder.h"

namespace tategaki {
namespace {

using lz::Match;

// The input is parsed a stretch at a time, so the tables stay small for
// large files; a match may run past the stretch's end.
constexpr size_t kStretch = size_t{1} << 14;
// A match this long is taken as it stands: nothing shorter around it can
// save a byte worth the search, and repetitive data would otherwise cost a
// relaxation per length at every position.
constexpr uint32_t kGoodEnough = 256;
constexpr uint32_t kUnreached = UINT32_MAX;

// How each position of a stretch is best reached: its coded bytes from the
// stretch's start, and the last step (a literal has length 1).
struct Arrival {
  uint32_t cost = kUnreached;
  uint32_t length = 0;
  uint32_t distance = 0;
};

}  // namespace

std::vector<uint8_t> LzEncodeOptimal(std::span<const uint8_t> input, uint8_t escape, int chainDepth) {
  std::vector<uint8_t> out;
  out.reserve(input.size() / 2 + 16);
  // Matches of 4 and 5 bytes save at most a byte, and only near by: a short
  // chain finds those, and the deep search follows places that share 6.
  lz::MatchFinder nearFinder(input, std::max(4, chainDepth / 8), 4);
  lz::MatchFinder finder(input, chainDepth, 6);
  std::vector<Arrival> arrivals;
  std::vector<Match> steps;
  size_t inserted = 0;
  size_t start = 0;
  while (start < input.size()) {
    const size_t stretchEnd = std::min(input.size(), start + kStretch);
    const size_t reach = std::min(input.size(), stretchEnd + kLzMaxMatch);
    arrivals.assign(reach - start + 1, Arrival{});
    arrivals[0].cost = 0;
    auto relax = [&](size_t to, uint32_t cost, uint32_t length, uint32_t distance) {
      Arrival& arrival = arrivals[to - start];
      if (cost < arrival.cost) arrival = {cost, length, distance};
    };
    // Positions are settled in order: every step into a position comes
    // from an earlier one.
    size_t position = start;
    while (position < stretchEnd) {
      const uint32_t here = arrivals[position - start].cost;
      relax(position + 1, here + (input[position] == escape ? 2 : 1), 1, 0);
      while (inserted < position) {
        nearFinder.Insert(inserted);
        finder.Insert(inserted++);
      }
      nearFinder.Prefetch(position + 1);
      finder.Prefetch(position + 1);
      lz::LongestBySize longest = finder.Longest(position);
      if (longest[0].length == 0) {
        // A near match of 6 or more makes every shorter near match dearer.
        const lz::LongestBySize near = nearFinder.Longest(position);
        for (size_t size = 0; size < 3; ++size) {
          if (near[size].length > longest[size].length) longest[size] = near[size];
          if (size > 0 && longest[size - 1].length > longest[size].length) longest[size] = longest[size - 1];
        }
      }
      const Match& longestOfAll = longest[2];
      if (longestOfAll.length >= kGoodEnough) {
        relax(position + longestOfAll.length, here + lz::MatchCost(longestOfAll.length, longestOfAll.distance),
              longestOfAll.length, longestOfAll.distance);
        position += longestOfAll.length;
        continue;
      }
      // Each length is coded with the nearest match that reaches it.
      size_t size = 0;
      for (uint32_t length = kLzMinMatch; length <= longestOfAll.length; ++length) {
        while (longest[size].length < length) ++size;
        const Match& match = longest[size];
        relax(position + length, here + lz::MatchCost(length, match.distance), length, match.distance);
      }
      ++position;
    }
    // `position` is reached: by a literal at the stretch's end, or by the
    // long match that jumped past it.
    const size_t end = position;
    steps.clear();
    for (size_t at = end; at > start;) {
      const Arrival& arrival = arrivals[at - start];
      steps.push_back({arrival.length, arrival.distance});
      at -= arrival.length;
    }
    size_t at = start;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      if (step->distance == 0) {
        lz::EmitLiteral(out, input[at], escape);
      } else {
        lz::EmitMatch(out, *step, escape);
      }
      at += step->length;
    }
    start = end;
  }
  return out;
}

}  // namespace tategaki
