// The engine core's costs next to their references in one run: loading a
// 100000-cell script next to reading the same file into memory, and laying
// out a full page at TextSpeed 30 (nothing presented) against a frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "engine/draw_char.h"
#include "engine/script_buffer.h"
#include "engine/startup.h"
#include "platform/headless/headless_backend.h"
#include "tests/test_support.h"

namespace {

using namespace tategaki;

struct Game {
  test::TempDir dir;
  HeadlessBackend backend{HeadlessOptions{}};
  std::unique_ptr<Kit> kit;
  std::unique_ptr<Engine> engine;
  Game() {
    // 100000 cells: kana pairs with a line end every 40 characters.
    std::string script;
    for (int i = 0; i < 100000; ++i) script += (i % 40 == 39) ? std::string("\r\n") : std::string("\x82\xa0");
    dir.Write("data/000_0001.txt", script);
    dir.Write("config.txt", "30\r\n0\r\n");
    kit = std::make_unique<Kit>(backend, dir.path());
    engine = std::make_unique<Engine>(*kit, backend);
    Startup(*engine);
  }
};

void BM_LoadScript100000Cells(benchmark::State& state) {
  Game game;
  for (auto _ : state) benchmark::DoNotOptimize(LoadScriptFile(*game.engine, "data/000_0001.txt"));
}
BENCHMARK(BM_LoadScript100000Cells)->Unit(benchmark::kMicrosecond);

void BM_ReadTheSameFileIntoMemory(benchmark::State& state) {
  Game game;
  const std::string path = game.dir.path() + "/data/000_0001.txt";
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ReadTheSameFileIntoMemory)->Unit(benchmark::kMicrosecond);

void BM_DrawFullPageAtSpeed30(benchmark::State& state) {
  Game game;
  EngineState& s = game.engine->s();
  s.TextSpeed = 30;
  // Kanji of a page, all different, drawn once so the glyphs are cached:
  // what a reader's page costs once its characters have been seen.
  std::string page;
  for (int lead = 0x88, trail = 0x9F; page.size() < 2 * 304; ++trail) {
    if (trail > 0xFC) ++lead, trail = 0x40;
    if (trail == 0x7F) continue;
    page += static_cast<char>(lead);
    page += static_cast<char>(trail);
  }
  for (int i = 0; i < 304; ++i) s.ScriptBuffer[1 + i] = {static_cast<uint8_t>(page[2 * i]), static_cast<uint8_t>(page[2 * i + 1]), 0};
  auto drawPage = [&] {
    for (int i = 0; i < 304; ++i) {
      s.ScriptCursor = 1 + i;
      s.PenX = 740 - 44 * (i / 19);
      s.PenY = 30 + 28 * (i % 19);
      DrawChar(*game.engine, s.PenX, s.PenY);
    }
  };
  drawPage();
  for (auto _ : state) drawPage();
}
BENCHMARK(BM_DrawFullPageAtSpeed30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
