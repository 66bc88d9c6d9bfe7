// Archive decoding and packing, side by side with references in one run:
// decoding against LZ4's decompression and memcpy of the same output size,
// packing against zlib at level 1 (what gzip -1 does). The corpus is real
// Shift-JIS prose where the folder of real texts is present, else a
// generated text of the same kind.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/files/lz_decode.h"
#include "tools/lz_encode.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes GeneratedText() {
  // Kana and kanji pairs, punctuation and CR LF, in word-like runs.
  const char* words[] = {"\x82\xa0\x82\xa2", "\x8a\xbf\x8e\x9a", "\x82\xa9\x82\xb4\x82\xae\x82\xe9\x82\xdc",
                         "\x81\x41", "\x81\x42\r\n", "\x90\x6c", "\x82\xcd", "\x82\xf0",
                         "\x8c\xbe\x82\xc1\x82\xbd", "\x81\x75", "\x81\x76", "\x8e\x9e"};
  std::mt19937 random(1);
  std::string text;
  while (text.size() < 110000) text += words[random() % std::size(words)];
  return Bytes(text.begin(), text.end());
}

const Bytes& Corpus() {
  static const Bytes corpus = [] {
    Bytes bytes;
    for (const char* dir : {TATEGAKI_SOURCE_DIR "/../shared/realdata/text",
                            TATEGAKI_SOURCE_DIR "/../../shared/realdata/text"}) {
      if (!std::filesystem::is_directory(dir)) continue;
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      return bytes;
    }
    return GeneratedText();
  }();
  return corpus;
}

void BM_DecodeOurs(benchmark::State& state) {
  const Bytes& corpus = Corpus();
  const Bytes block = tategaki::MakePackedBlock(corpus);
  for (auto _ : state) {
    auto out = tategaki::DecodePackedBlock(block, corpus.size());
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(BM_DecodeOurs);

void BM_DecodeLz4(benchmark::State& state) {
  const Bytes& corpus = Corpus();
  Bytes packed(LZ4_compressBound(static_cast<int>(corpus.size())));
  packed.resize(LZ4_compress_default(reinterpret_cast<const char*>(corpus.data()),
                                     reinterpret_cast<char*>(packed.data()),
                                     static_cast<int>(corpus.size()), static_cast<int>(packed.size())));
  for (auto _ : state) {
    // Allocated each time, as our decoder's output is, to compare like with like.
    Bytes out(corpus.size());
    LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                        static_cast<int>(packed.size()), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(BM_DecodeLz4);

void BM_Memcpy(benchmark::State& state) {
  const Bytes& corpus = Corpus();
  for (auto _ : state) {
    Bytes out(corpus.size());
    std::memcpy(out.data(), corpus.data(), corpus.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(BM_Memcpy);

void BM_PackOurs(benchmark::State& state) {
  const Bytes& corpus = Corpus();
  size_t packedSize = 0;
  for (auto _ : state) {
    const Bytes block = tategaki::MakePackedBlock(corpus, {.chainDepth = static_cast<int>(state.range(0))});
    packedSize = block.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
  state.counters["ratio"] = static_cast<double>(corpus.size()) / static_cast<double>(packedSize);
}
BENCHMARK(BM_PackOurs)->Arg(8)->Arg(32)->Arg(128);

void BM_PackZlibLevel1(benchmark::State& state) {
  const Bytes& corpus = Corpus();
  uLongf packedSize = 0;
  Bytes packed(compressBound(corpus.size()));
  for (auto _ : state) {
    packedSize = packed.size();
    compress2(packed.data(), &packedSize, corpus.data(), corpus.size(), 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
  state.counters["ratio"] = static_cast<double>(corpus.size()) / static_cast<double>(packedSize);
}
BENCHMARK(BM_PackZlibLevel1);

}  // namespace

BENCHMARK_MAIN();
