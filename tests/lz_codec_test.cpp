// The archive's LZ coding: the decoder against hand-coded blocks, and the
// encoder by round trips through the decoder.
#include <gtest/gtest.h>

#include <random>

#include "platform/files/lz_decode.h"
#include "tools/lz_encode.h"

namespace tategaki {
namespace {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> Decode(const Bytes& coded, uint8_t escape, size_t size) {
  Bytes out(size);
  if (!LzDecode(coded, escape, out)) return std::nullopt;
  return out;
}

TEST(LzDecode, HandCodedBlocks) {
  struct Case {
    const char* what;
    uint8_t escape;
    Bytes coded;
    Bytes expected;
  };
  const Case cases[] = {
      {"literals only", 0xF0, {1, 2, 3}, {1, 2, 3}},
      {"the escape twice is one escape literal", 0xF0, {0xF0, 0xF0, 9}, {0xF0, 9}},
      {"distance 1 length 10 repeats the last byte",
       // code: length field 6 << 3 = 48 (above the escape 0x20: written 49), distance byte 0.
       0x20, {'x', 0x20, 49, 0}, Bytes(11, 'x')},
      {"a code below the escape is taken as it is",
       // code 0: length 4, one distance byte (1 = distance 2).
       0x80, {'a', 'b', 0x80, 0, 1}, {'a', 'b', 'a', 'b', 'a', 'b'}},
      {"a code just above the escape is the escape's own value",
       // escape 8; b = 9 means code 8: length field 1, distance byte -> length 5.
       8, {'a', 'b', 'c', 8, 9, 2}, {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'}},
      {"two distance bytes",
       // code 1: length 4, u16 distance 299 -> 300 back.
       0xFF, [] { Bytes b(300, 7); b[0] = 1; b.insert(b.end(), {0xFF, 1, 0x2B, 0x01}); return b; }(),
       [] { Bytes b(300, 7); b[0] = 1; b.insert(b.end(), {1, 7, 7, 7}); return b; }()},
      {"three distance bytes",
       // code 2: length 4, distance 0x010000 + 1 = 65537 back.
       0xFF, [] { Bytes b(65537, 3); b[0] = 9; b.insert(b.end(), {0xFF, 2, 0, 0, 1}); return b; }(),
       [] { Bytes b(65537, 3); b[0] = 9; b.insert(b.end(), {9, 3, 3, 3}); return b; }()},
      {"an extended length",
       // code 4 | 0: length field 0 | (2 << 5) = 64 -> 68 bytes.
       0xFF, {5, 0xFF, 4, 2, 0}, Bytes(69, 5)},
      {"a long overlapping match with a distance of 8 or more",
       // (literals after it leave room for the eight-byte copy)
       0xFF, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 4, 3, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
       [] {
         Bytes b;
         for (int i = 0; i < 9 + 100; ++i) b.push_back(static_cast<uint8_t>(i % 9 + 1));
         for (uint8_t x = 20; x < 30; ++x) b.push_back(x);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    const auto decoded = Decode(c.coded, c.escape, c.expected.size());
    ASSERT_TRUE(decoded) << c.what;
    EXPECT_EQ(*decoded, c.expected) << c.what;
  }
}

TEST(LzDecode, MalformedDataFails) {
  struct Case {
    const char* what;
    Bytes coded;
    size_t size;
  };
  const Case cases[] = {
      {"distance before the start of the output", {'a', 0xFF, 0, 1}, 5},
      {"match at the very start", {0xFF, 0, 0}, 4},
      {"escape as the last byte", {'a', 0xFF}, 2},
      {"missing distance byte", {'a', 0xFF, 0}, 5},
      {"missing extended length byte", {'a', 0xFF, 4}, 5},
      {"distance size 3", {'a', 'b', 'c', 'd', 0xFF, 3, 0, 0, 0, 0}, 8},
      {"output longer than the size", {'a', 'b', 'c'}, 2},
      {"match longer than the room left", {'a', 0xFF, 0, 0}, 3},
      {"output shorter than the size", {'a', 'b'}, 3},
  };
  for (const Case& c : cases) EXPECT_FALSE(Decode(c.coded, 0xFF, c.size)) << c.what;
}

TEST(LzDecode, PackedBlockHeaderIsChecked) {
  const Bytes good = {3, 0, 0, 0, 12, 0, 0, 0, 0xFF, 'a', 'b', 'c'};
  EXPECT_TRUE(DecodePackedBlock(good, 3));
  EXPECT_FALSE(DecodePackedBlock(good, 4)) << "the table's size must agree";
  Bytes longBlock = good;
  longBlock[4] = 13;
  EXPECT_FALSE(DecodePackedBlock(longBlock, 3)) << "BlockSize past the bytes";
  Bytes shortHeader(good.begin(), good.begin() + 8);
  EXPECT_FALSE(DecodePackedBlock(shortHeader, 3));
  const Bytes absurd = {0, 0, 0, 0x40, 12, 0, 0, 0, 0xFF, 'a', 'b', 'c'};
  EXPECT_FALSE(DecodePackedBlock(absurd, 0x40000000));
}

TEST(LzEncode, RoundTripsEveryKindOfInput) {
  std::mt19937 random(7);
  auto noise = [&random](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(random());
    return b;
  };
  // Moved into place one by one: copying them out of an initializer list
  // makes GCC 14 see a one-byte vector's copy as out of bounds
  // (-Warray-bounds, a false positive).
  std::vector<std::pair<const char*, Bytes>> inputs;
  inputs.emplace_back("empty", Bytes{});
  inputs.emplace_back("one byte", Bytes{42});
  inputs.emplace_back("every byte value", [] { Bytes b; for (int i = 0; i < 256 * 4; ++i) b.push_back(static_cast<uint8_t>(i)); return b; }());
  inputs.emplace_back("one byte repeated past the longest match", Bytes(50000, 'z'));
  inputs.emplace_back("noise", noise(20000));
  inputs.emplace_back("noise repeated far apart", [&] { Bytes b = noise(70000); Bytes r(b); b.insert(b.end(), r.begin(), r.end()); return b; }());
  inputs.emplace_back("text", [] { std::string s; for (int i = 0; i < 2000; ++i) s += "line " + std::to_string(i % 37) + " of the story\r\n"; return Bytes(s.begin(), s.end()); }());
  for (const auto& [what, input] : inputs) {
    for (int level = kLzFastestLevel; level <= kLzSmallestLevel; ++level) {
      const Bytes block = MakePackedBlock(input, LzLevel(level));
      const auto decoded = DecodePackedBlock(block, input.size());
      ASSERT_TRUE(decoded) << what << " at level " << level;
      EXPECT_EQ(*decoded, input) << what << " at level " << level;
    }
  }
}

// The fewest coded bytes any cutting of `input` into literals and matches
// can take, found by trying every match at every place: a literal is 1
// byte (2 for the escape); a match of L bytes from D back is the escape,
// the code, a second length byte when L > 35, and 1 to 3 distance bytes.
size_t SmallestCodedSize(const Bytes& input, uint8_t escape) {
  const size_t n = input.size();
  std::vector<size_t> fewest(n + 1, 0);
  for (size_t i = n; i-- > 0;) {
    fewest[i] = (input[i] == escape ? 2 : 1) + fewest[i + 1];
    for (size_t from = 0; from < i; ++from) {
      const size_t distance = i - from;
      const size_t distanceBytes = distance <= 0x100 ? 1 : distance <= 0x10000 ? 2 : 3;
      for (size_t length = 1; i + length <= n && input[from + length - 1] == input[i + length - 1]; ++length) {
        if (length < kLzMinMatch) continue;
        const size_t cost = 2 + (length > 35 ? 1 : 0) + distanceBytes;
        fewest[i] = std::min(fewest[i], cost + fewest[i + length]);
      }
    }
  }
  return fewest[0];
}

TEST(LzEncode, SmallestLevelTakesTheFewestBytesAnyParseCan) {
  // Few letters make many overlapping matches of every length, where
  // taking the longest match first is often not the cheapest; a stretch
  // at the end reaches back past 256 bytes for a 2-byte distance.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    Bytes input(200 + random() % 300);
    for (auto& b : input) b = static_cast<uint8_t>('a' + random() % (round % 3 + 2));
    const uint8_t escape = ChooseEscape(input);
    LzEncodeOptions options = LzLevel(kLzSmallestLevel);
    options.chainDepth = 1000;  // every earlier place, as the reference tries
    const Bytes coded = LzEncode(input, escape, options);
    EXPECT_EQ(coded.size(), SmallestCodedSize(input, escape)) << "round " << round;
    EXPECT_LE(coded.size(), LzEncode(input, escape, LzLevel(kLzDefaultLevel)).size());
  }
}

TEST(LzEncode, CompressesRepetitionAndPicksARareEscape) {
  const Bytes repeated(100000, 'z');
  EXPECT_LT(MakePackedBlock(repeated).size(), 100u);
  Bytes skewed(1000, 'a');
  skewed[5] = 0;
  EXPECT_NE(ChooseEscape(skewed), 'a');
  EXPECT_NE(ChooseEscape(skewed), 0);
}

}  // namespace
}  // namespace tategaki
