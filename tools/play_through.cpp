/*
 * Plays a game on the headless back end with automatic clicks and gathers diagnostics until the
 * story ends or the time is up. The back end's stopWhen callback watches the script cursor for a ■
 * or for running past the script, while the engine's message callback notes each message at the
 * cursor's place. Both share one cache of script scans, which reads through the running engine and
 * so must not be used before `running` is set.
 */
#include "tools/play_through.h"

#include <stdlib.h>

#include <filesystem>
#include <map>

#include "engine/engine.h"
#include "engine/script_buffer.h"
#include "platform/files/cp932.h"
#include "platform/messages/messages.h"
#include "platform/headless/headless_backend.h"
#include "tools/game_files.h"
#include "tools/script_scan.h"

namespace tategaki {
namespace {

constexpr int64_t kClickEveryMs = 100;

// A folder for what the run writes, removed at the end.
struct ScratchFolder {
  // Stays empty when the folder could not be made.
  std::string path;
  ScratchFolder() {
    char pattern[] = "/tmp/tategaki-check-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) path = made;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

PlayThrough PlayGameThrough(const std::string& gameDirectory, int64_t limitMs) {
  PlayThrough result;
  // Declared before the kit and the engine, so it is destroyed after them and the folder outlives
  // both.
  const ScratchFolder scratch;
  Engine* running = nullptr;
  std::map<std::string, ScriptScan> scans;  // by script path
  std::string endedHow;
  auto scanOf = [&](const std::string& path) -> const ScriptScan& {
    auto found = scans.find(path);
    if (found == scans.end()) {
      const auto bytes = running->kit.files.ReadWholeFile(path);
      // A script that cannot be read is scanned as empty and cached like the others. Map entries
      // do not move, so references handed out earlier stay valid.
      found = scans.emplace(path, ScanScript(bytes ? *bytes : std::vector<uint8_t>{})).first;
    }
    return found->second;
  };

  HeadlessOptions options;
  options.clickEveryMs = kClickEveryMs;
  options.quietMs = limitMs;
  options.graceMs = 1000;
  options.stopWhen = [&]() {
    // Answers false until the engine exists, and stays true once an ending is noted, so no ending
    // is reported twice.
    if (running == nullptr || !endedHow.empty()) return !endedHow.empty();
    const EngineState& s = running->s();
    // Between a jump and the restart the cursor still counts in the old script.
    if (s.RestartFlag == 1 || s.PendingLoadSlot != 0) return false;
    const std::string path(s.ScriptPath.View());
    const ScriptScan& scan = scanOf(path);
    const auto cell = Cell(s, s.ScriptCursor);
    // 0x81 0xA1 is ■ in Shift-JIS.
    if (cell[0] == 0x81 && cell[1] == 0xA1) {
      result.reachedEnd = true;
      endedHow = "end";
    } else if (s.ScriptCursor > static_cast<int64_t>(scan.cellPlaces.size()) + 1) {
      // The cursor counts cells from 1. In a script of 10 cells, 11 is just past the last cell and
      // still allowed; 12 ends the run.
      endedHow = "past";
      result.diagnostics.push_back({Cp932ToUtf8(path), 0, 0, Severity::kWarning,
                                    _("the story runs past the end of this script: the reader gets empty pages "
                                      "from here on; end it with \xE2\x96\xA0 or a jump")});
    }
    return !endedHow.empty();
  };
  HeadlessBackend backend(options);
  Kit kit(backend, gameDirectory, scratch.path.empty() ? std::string() : scratch.path + "/Log.txt");
  kit.files.SetSaveDirectory(scratch.path);
  Engine engine(kit, backend);
  running = &engine;
  engine.onReaderMessage = [&](const std::string& message) {
    const EngineState& s = engine.s();
    const std::string path(s.ScriptPath.View());
    const SourcePlace place = PlaceOfCell(scanOf(path), s.ScriptCursor);
    result.diagnostics.push_back({Cp932ToUtf8(path), place.line, place.column, Severity::kError,
                                  Format(_("the reader is shown \"%s\""), Cp932ToUtf8(message))});
  };
  try {
    // A return and a BackendStopped both lead on to the report below.
    RunEngine(engine);
  } catch (const BackendStopped&) {
  }
  result.virtualMs = backend.ClockMs();
  // Neither ending was seen. The default limit of 14400000 ms is told as 240 minutes.
  if (endedHow.empty()) {
    result.diagnostics.push_back({Cp932ToUtf8(engine.s().ScriptPath.View()), 0, 0, Severity::kWarning,
                                  Format(_("the story has not ended after %lld minutes of clicking through"),
                                         static_cast<long long>(limitMs / 60000))});
  }
  return result;
}

}  // namespace tategaki
