// What both programs share: checking the game directory and running the
// engine on a back end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "platform/files/file_reader.h"
#include "platform/files/kit_log.h"
#include "platform/files/save_place.h"
#include "reader/reader_room.h"
#include "platform/text_shown/text_shown.h"

namespace tategaki {

struct GameSetup {
  SavePlace place;
  std::string error;  // the game cannot be played: a line for stderr
  // The reader that found the first script, with the archives it opened,
  // for the engine's reader to take over.
  struct Checked {
    KitLog log;
    std::unique_ptr<FileReader> files;
  };
  std::shared_ptr<Checked> checked;
};
// Checks that `gameDirectory` holds a game, chooses where its own files are
// kept (`saveDirectory`: the player's choice, or "" for the usual place),
// and makes it the working directory (the engine reads relative to it).
GameSetup EnterGame(const std::string& gameDirectory, const std::string& saveDirectory);

// Runs the engine with the kit on `backend`, reading the game in
// `gameDirectory` (default: the working directory) and keeping its
// settings, saves and "Log.txt" where `place` says (its notice goes to the
// log and to stderr); returns the program's exit status. `atExit` sees the
// engine when the run has ended. Without `lookAhead` the engine does all its
// loading and rasterising itself, on its own thread. Archives `checked`
// opened are not opened again. With `reader`, the reader's room (auto
// mode, skipping, screenshots, the key help) stands in front of `backend`;
// without it the engine has the back end to itself, as the original.
// `textShown` hears each stretch of text the reader is shown, annotations
// as ruby unless `textRuby` is false. `atStart` sees the engine before it
// runs.
int RunGame(Backend& backend, const SavePlace& place, const std::function<void(Engine&)>& atExit = nullptr,
            const std::string& gameDirectory = {}, bool lookAhead = true,
            const std::shared_ptr<GameSetup::Checked>& checked = nullptr, const ReaderOptions* reader = nullptr,
            TextShownListener* textShown = nullptr, bool textRuby = true,
            const std::function<void(Engine&)>& atStart = nullptr);

// The room's options for the game in `gameDirectory` (the working
// directory once the game is entered): the settings read from `settingsPath` ("" for the defaults),
// the read marks in their place (ReadMarksPathFor), screenshots into the
// pictures folder. Problems with the settings are said on stderr.
ReaderOptions ReaderOptionsFor(const std::string& gameDirectory, const std::string& settingsPath, bool autoOn);

// The engine's named state, one "Name value" a line, strings in UTF-8.
std::string DescribeState(const EngineState& s);

}  // namespace tategaki
