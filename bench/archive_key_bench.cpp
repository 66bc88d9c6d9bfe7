// Opening a game's archive under a key of another archiver, side by side
// with opening the same archive under our own key in one run: the cost of
// reading the key off the archive's structure. The archive is a typical
// game's data: 60 scripts, pictures and sounds in three folders, with real
// timestamps; one variant has bytes after its head block, so the key comes
// from the tables' statistics rather than from the likely sizes; and a file
// that is no archive at all.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/files/archive.h"
#include "platform/files/archive_key_recovery.h"
#include "tests/archive_fixture.h"
#include "tools/archive_writer.h"

namespace {

using namespace tategaki;

ArchiveNode TypicalGame() {
  std::mt19937 random(7);
  ArchiveNode root;
  root.directory = true;
  const char* folders[] = {"bg", "se", "system"};
  for (const char* name : folders) {
    ArchiveNode folder;
    folder.name = name;
    folder.directory = true;
    for (int i = 0; i < 20; ++i) {
      ArchiveNode file;
      file.name = std::string(name) + "_" + std::to_string(i) + (i % 2 ? ".png" : ".wav");
      file.data.resize(2000 + random() % 3000);
      for (uint8_t& b : file.data) b = static_cast<uint8_t>(random() % 16);
      file.lastWriteTime = 0x01D9A00000000000ull + random();
      folder.children.push_back(std::move(file));
    }
    root.children.push_back(std::move(folder));
  }
  return root;
}

std::vector<uint8_t> Archive(bool ourKey, bool trailingBytes) {
  PackOptions options{.version = 5};
  if (!ourKey) options.key = ArchiveKey{0x13, 0x57, 0x9b, 0xdf, 0x24, 0x68, 0xac, 0xe0, 0x35, 0x79, 0xbd, 0xf1};
  std::vector<uint8_t> bytes = BuildArchive(TypicalGame(), options);
  if (trailingBytes) bytes.resize(bytes.size() + 29, 0x5a);
  return bytes;
}

void Open(benchmark::State& state, bool ourKey, bool trailingBytes) {
  const std::vector<uint8_t> bytes = Archive(ourKey, trailingBytes);
  for (auto _ : state) {
    auto archive = tategaki::Archive::Open(std::make_unique<MemoryByteSource>(bytes));
    if (!archive) state.SkipWithError("did not open");
    benchmark::DoNotOptimize(archive);
  }
}

void BM_OpenUnderOurKey(benchmark::State& state) { Open(state, true, false); }
void BM_OpenUnderAForeignKey(benchmark::State& state) { Open(state, false, false); }
void BM_OpenUnderAForeignKeyWithTrailingBytes(benchmark::State& state) { Open(state, false, true); }
// A file named like an archive that is none: every key is tried before it
// is passed over.
void BM_PassOverAFileThatIsNoArchive(benchmark::State& state) {
  std::vector<uint8_t> bytes = Archive(false, false);
  std::mt19937 random(11);
  for (size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(random());
  for (auto _ : state) {
    auto archive = tategaki::Archive::Open(std::make_unique<MemoryByteSource>(bytes));
    if (archive) state.SkipWithError("opened");
    benchmark::DoNotOptimize(archive);
  }
}

// An archive crafted against recovery, one long name that every file entry
// names, by the size of its head block: the time grows with the size.
void BM_RecoverACraftedArchive(benchmark::State& state) {
  const ArchiveKey key{0x91, 0x3c, 0x5e, 0x07, 0xd2, 0x48, 0xaf, 0x16, 0x6b, 0xe3, 0x20, 0x7d};
  const std::vector<uint8_t> bytes = test::BuildRepeatedNameArchive(static_cast<uint64_t>(state.range(0)), key);
  for (auto _ : state) {
    MemoryByteSource source(bytes);
    const KeyRecovery recovery = RecoverArchiveKey(source);
    if (recovery.key != key) state.SkipWithError("not recovered");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_OpenUnderOurKey);
BENCHMARK(BM_RecoverACraftedArchive)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUnderAForeignKey);
BENCHMARK(BM_OpenUnderAForeignKeyWithTrailingBytes);
BENCHMARK(BM_PassOverAFileThatIsNoArchive);

}  // namespace

BENCHMARK_MAIN();
