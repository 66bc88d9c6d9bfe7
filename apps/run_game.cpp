#include "apps/run_game.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "engine/slot_files.h"
#include "platform/files/cp932.h"
#include "platform/messages/messages.h"

namespace tategaki {

GameSetup EnterGame(const std::string& gameDirectory, const std::string& saveDirectory) {
  GameSetup setup;
  if (::access(gameDirectory.c_str(), X_OK) != 0) {
    setup.error = Format(_("cannot enter the game directory %s: %s"), gameDirectory, std::strerror(errno));
    return setup;
  }
  {
    // Read from the directory's real path, which is the working
    // directory's once entered, so that the engine's reader knows the
    // archives opened here by the same names.
    char* real = ::realpath(gameDirectory.c_str(), nullptr);
    const std::string base = real != nullptr ? real : gameDirectory;
    std::free(real);
    setup.checked = std::make_shared<GameSetup::Checked>();
    setup.checked->files = std::make_unique<FileReader>(setup.checked->log, base);
    // Before the window opens, a long search for an archive's key is told
    // once on stderr, so that a terminal shows why nothing appears yet.
    setup.checked->files->SetLongWorkHook([told = false](std::string_view what, double) mutable {
      if (told) return;
      told = true;
      std::fprintf(stderr, "tategaki: %s\n",
                   Format(_("%s was made by another archiver; looking for its key"), std::string(what)).c_str());
    });
    if (setup.checked->files->SizeByPath("data/000_0001.txt") < 0) {
      setup.error = Format(_("no data/000_0001.txt in %s (loose, or in data.dxa)"), gameDirectory);
      return setup;
    }
  }
  // Chosen before the directory changes, so that a relative --save-dir
  // means what the player typed.
  setup.place = ChooseSavePlace(gameDirectory, saveDirectory);
  if (!saveDirectory.empty() && !setup.place.error.empty()) {
    setup.error = Format(_("--save-dir: %s"), setup.place.error);
    return setup;
  }
  if (::chdir(gameDirectory.c_str()) != 0) {
    setup.error = Format(_("cannot enter the game directory %s: %s"), gameDirectory, std::strerror(errno));
  }
  return setup;
}

int RunGame(Backend& backend, const SavePlace& place, const std::function<void(Engine&)>& atExit,
            const std::string& gameDirectory, bool lookAhead, const std::shared_ptr<GameSetup::Checked>& checked,
            const ReaderOptions* reader, TextShownListener* textShown, bool textRuby,
            const std::function<void(Engine&)>& atStart) {
  const std::string logPath = place.directory.empty() && !gameDirectory.empty() ? gameDirectory + "/Log.txt"
                                                                                : place.PathFor("Log.txt");
  // The room, when there is one, stands in front of the back end: the kit
  // presents through it and the engine pumps, reads the clock and asks its
  // waits through it.
  std::unique_ptr<ReaderRoom> room;
  if (reader != nullptr) room = std::make_unique<ReaderRoom>(backend, *reader);
  Backend& front = room ? static_cast<Backend&>(*room) : backend;
  Kit kit(front, gameDirectory, logPath);
  if (checked && checked->files) checked->files->HandOverArchives(kit.files);
  // A save place the reader chose shows its own saves alone; the one taken
  // for a game folder that cannot be written also shows the saves that
  // came with the game.
  kit.files.SetSaveDirectory(place.directory, place.chosen ? IsSlotFileName : nullptr);
  kit.lookAhead.SetEnabled(lookAhead);
  // Straight to the back end, not through the room: the room reads files,
  // and the reader is busy with the archive while this is asked.
  kit.files.SetLongWorkHook([&backend](std::string_view what, double spent) { backend.LongWork(what, spent); });
  for (const std::string& line : {place.notice, place.error}) {
    if (line.empty()) continue;
    kit.log.Line(line);
    std::fprintf(stderr, "tategaki: %s\n", line.c_str());
  }
  Engine engine(kit, front);
  if (room) room->Attach(engine);
  engine.textShown.listener = textShown;
  engine.textShown.ruby = textRuby;
  if (atStart) atStart(engine);
  const int status = RunEngine(engine);
  if (room) room->Detach();
  if (atExit) atExit(engine);
  return status;
}

ReaderOptions ReaderOptionsFor(const std::string& gameDirectory, const std::string& settingsPath, bool autoOn) {
  ReaderOptions options;
  std::vector<std::string> problems;
  options.settings = ReadReaderSettings(settingsPath, &problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "tategaki: %s\n", problem.c_str());
  options.autoOnStart = autoOn;
  options.readMarksPath = ReadMarksPathFor(gameDirectory);
  if (!options.settings.screenshotFolder.empty()) {
    options.screenshotFolder = options.settings.screenshotFolder;
  } else if (const std::string pictures = PicturesFolder(); !pictures.empty()) {
    options.screenshotFolder = pictures + "/tategaki";
  }
  char* real = ::realpath(gameDirectory.c_str(), nullptr);
  std::string name = real != nullptr ? real : gameDirectory;
  std::free(real);
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name = name.substr(name.rfind('/') + 1);
  options.gameName = name.empty() || name == "." ? "game" : name;
  return options;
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
