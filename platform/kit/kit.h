// The kit as the engine holds it: the log, the file-read layer, the
// compositor and the fonts, made together so that one delete can free a
// handle of any kind. Sound, window and input join as they are built.
#pragma once

#include <string>

#include "platform/draw/compositor.h"
#include "platform/files/file_reader.h"
#include "platform/text/font_engine.h"
#include "platform/files/kit_log.h"
#include "platform/draw/screen.h"
#include "platform/kit/look_ahead.h"
#include "platform/sound/sound_system.h"

namespace tategaki {

class Kit {
 public:
  // Relative paths are read from `gameDirectory` (default: the working
  // directory); presents go to `screen`. With a `logFile` (the player
  // passes "Log.txt") the log is written there, created anew.
  explicit Kit(Screen& screen, std::string gameDirectory = {}, const std::string& logFile = {})
      : files(OpenLog(log, logFile), std::move(gameDirectory)),
        draw(files, screen),
        text(log, draw),
        sound(files, log),
        lookAhead(files, sound) {}

  // Frees an image, a font or a sound, or closes a file; any other value is
  // ignored.
  // 0, or -1 for a handle that is not open.
  int DeleteHandle(int handle);

  KitLog log;
  FileReader files;
  Compositor draw;
  FontEngine text;
  SoundSystem sound;
  // Last: stopped before the services it works for.
  LookAhead lookAhead;

 private:
  static KitLog& OpenLog(KitLog& log, const std::string& file) {
    if (!file.empty()) log.OpenFile(file);
    return log;
  }
};

}  // namespace tategaki
