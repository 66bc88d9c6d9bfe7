// Archive packing and decoding, side by side with references in one run, on
// three corpora: the real Shift-JIS texts (or a generated text of the same
// kind where their folder is absent), the demo's scripts, and 1 MiB of both
// repeated. Packing is set against LZ4 (-1, and its HC parser at -9 and -12),
// zlib (gzip -1 and -9) and zstd -1; decoding against LZ4's decompression of
// its -12 output and against memcpy. The "ratio" counter is input bytes over
// packed bytes, headers included.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>
#include <zstd.h>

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

Bytes ReadFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  Bytes bytes;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

const Bytes& Texts() {
  static const Bytes texts = [] {
    for (const char* dir : {TATEGAKI_SOURCE_DIR "/../shared/realdata/text",
                            TATEGAKI_SOURCE_DIR "/../../shared/realdata/text"}) {
      if (std::filesystem::is_directory(dir)) return ReadFiles(dir);
    }
    return GeneratedText();
  }();
  return texts;
}

const Bytes& DemoScripts() {
  static const Bytes scripts = ReadFiles(TATEGAKI_SOURCE_DIR "/demo");
  return scripts;
}

const Bytes& OneMebibyte() {
  static const Bytes repeated = [] {
    Bytes bytes;
    while (bytes.size() < (size_t{1} << 20)) {
      bytes.insert(bytes.end(), Texts().begin(), Texts().end());
      bytes.insert(bytes.end(), DemoScripts().begin(), DemoScripts().end());
    }
    bytes.resize(size_t{1} << 20);
    return bytes;
  }();
  return repeated;
}

const Bytes& Corpus(int64_t which) {
  switch (which) {
    case 0: return Texts();
    case 1: return DemoScripts();
    default: return OneMebibyte();
  }
}

void CorpusArgs(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> levels) {
  b->ArgNames({"level", "corpus"});
  for (int64_t corpus : {0, 1, 2}) {
    for (int64_t level : levels) b->Args({level, corpus});
  }
}

// Packs with `pack` (which returns the packed size) in the timed loop and
// reports the speed and the ratio.
template <typename Pack>
void RunPack(benchmark::State& state, const Bytes& corpus, Pack pack) {
  size_t packedSize = 0;
  for (auto _ : state) packedSize = pack();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
  state.counters["ratio"] = static_cast<double>(corpus.size()) / static_cast<double>(packedSize);
}

void BM_PackOurs(benchmark::State& state) {
  const Bytes& corpus = Corpus(state.range(1));
  const tategaki::LzEncodeOptions options = tategaki::LzLevel(static_cast<int>(state.range(0)));
  RunPack(state, corpus, [&] { return tategaki::MakePackedBlock(corpus, options).size(); });
}
BENCHMARK(BM_PackOurs)->Apply([](auto* b) { CorpusArgs(b, {1, 2, 3, 4}); });

void BM_PackLz4(benchmark::State& state) {
  const Bytes& corpus = Corpus(state.range(1));
  const int level = static_cast<int>(state.range(0));
  const int size = static_cast<int>(corpus.size());
  Bytes packed(LZ4_compressBound(size));
  std::vector<char> hcState(LZ4_sizeofStateHC());
  const auto* in = reinterpret_cast<const char*>(corpus.data());
  auto* out = reinterpret_cast<char*>(packed.data());
  RunPack(state, corpus, [&]() -> size_t {
    if (level == 1) return LZ4_compress_default(in, out, size, static_cast<int>(packed.size()));
    return LZ4_compress_HC_extStateHC(hcState.data(), in, out, size, static_cast<int>(packed.size()), level);
  });
}
BENCHMARK(BM_PackLz4)->Apply([](auto* b) { CorpusArgs(b, {1, 9, 12}); });

void BM_PackZlib(benchmark::State& state) {
  const Bytes& corpus = Corpus(state.range(1));
  Bytes packed(compressBound(corpus.size()));
  RunPack(state, corpus, [&]() -> size_t {
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, corpus.data(), corpus.size(), static_cast<int>(state.range(0)));
    return packedSize;
  });
}
BENCHMARK(BM_PackZlib)->Apply([](auto* b) { CorpusArgs(b, {1, 9}); });

void BM_PackZstd(benchmark::State& state) {
  const Bytes& corpus = Corpus(state.range(1));
  Bytes packed(ZSTD_compressBound(corpus.size()));
  ZSTD_CCtx* context = ZSTD_createCCtx();
  RunPack(state, corpus, [&] {
    return ZSTD_compressCCtx(context, packed.data(), packed.size(), corpus.data(), corpus.size(),
                             static_cast<int>(state.range(0)));
  });
  ZSTD_freeCCtx(context);
}
BENCHMARK(BM_PackZstd)->Apply([](auto* b) { CorpusArgs(b, {1}); });

// Decoding, each from its smallest packing.
void BM_DecodeOurs(benchmark::State& state) {
  const Bytes& corpus = Corpus(state.range(0));
  const Bytes block = tategaki::MakePackedBlock(corpus, tategaki::LzLevel(tategaki::kLzSmallestLevel));
  for (auto _ : state) {
    auto out = tategaki::DecodePackedBlock(block, corpus.size());
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(BM_DecodeOurs)->ArgName("corpus")->DenseRange(0, 2);

void BM_DecodeLz4(benchmark::State& state) {
  const Bytes& corpus = Corpus(state.range(0));
  Bytes packed(LZ4_compressBound(static_cast<int>(corpus.size())));
  packed.resize(LZ4_compress_HC(reinterpret_cast<const char*>(corpus.data()), reinterpret_cast<char*>(packed.data()),
                                static_cast<int>(corpus.size()), static_cast<int>(packed.size()), 12));
  for (auto _ : state) {
    // Allocated each time, as our decoder's output is, to compare like with like.
    Bytes out(corpus.size());
    LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                        static_cast<int>(packed.size()), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(BM_DecodeLz4)->ArgName("corpus")->DenseRange(0, 2);

void BM_Memcpy(benchmark::State& state) {
  const Bytes& corpus = Corpus(state.range(0));
  for (auto _ : state) {
    Bytes out(corpus.size());
    std::memcpy(out.data(), corpus.data(), corpus.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(BM_Memcpy)->ArgName("corpus")->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
