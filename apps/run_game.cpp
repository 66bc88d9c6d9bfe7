#include "apps/run_game.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/cp932.h"

namespace tategaki {

std::string EnterGameDirectory(const std::string& gameDirectory) {
  if (::chdir(gameDirectory.c_str()) != 0) {
    return "cannot enter the game directory " + gameDirectory + ": " + std::strerror(errno);
  }
  KitLog log;
  FileReader files(log);
  if (files.SizeByPath("data/000_0001.txt") < 0) {
    return "no data/000_0001.txt in " + gameDirectory + " (loose, or in data.dxa)";
  }
  return {};
}

int RunGame(Backend& backend, void (*atExit)(Engine&)) {
  Kit kit(backend, {}, "Log.txt");
  Engine engine(kit, backend);
  const int status = RunEngine(engine);
  if (atExit != nullptr) atExit(engine);
  return status;
}

std::string DescribeState(const EngineState& s) {
  std::string out;
  auto number = [&out](const char* name, int64_t value) { out += std::string(name) + " " + std::to_string(value) + "\n"; };
  auto text = [&out](const char* name, const Name& value) { out += std::string(name) + " " + Cp932ToUtf8(value.View()) + "\n"; };
  number("ScriptCursor", s.ScriptCursor);
  number("PenX", s.PenX);
  number("PenY", s.PenY);
  number("HistoryCount", s.HistoryCount);
  number("LastPageStart", s.LastPageStart);
  number("TextSpeed", s.TextSpeed);
  number("SkipLineWait", s.SkipLineWait);
  number("FrameOn", s.FrameOn);
  number("StageDimmed", s.StageDimmed);
  number("TextBackOn", s.TextBackOn);
  text("ScriptPath", s.ScriptPath);
  text("CurrentPictureName", s.CurrentPictureName);
  text("PageStartPictureName", s.PageStartPictureName);
  text("CurrentBgmName", s.CurrentBgmName);
  number("PendingLoadSlot", s.PendingLoadSlot);
  number("RestartFlag", s.RestartFlag);
  number("ScriptLength", s.ScriptLength);
  number("CellCount", s.CellCount);
  return out;
}

}  // namespace tategaki
