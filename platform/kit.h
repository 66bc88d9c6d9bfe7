// The kit as the engine holds it: the log, the file-read layer and the
// compositor, made together so that one delete can free a handle of any
// kind. Fonts and sounds join as they are built.
#pragma once

#include <string>

#include "platform/compositor.h"
#include "platform/file_reader.h"
#include "platform/kit_log.h"
#include "platform/screen.h"

namespace tategaki {

class Kit {
 public:
  // Relative paths are read from `gameDirectory` (default: the working
  // directory); presents go to `screen`.
  explicit Kit(Screen& screen, std::string gameDirectory = {})
      : files(log, std::move(gameDirectory)), draw(files, screen) {}

  // Frees an image or closes a file; any other value is ignored. 0, or -1
  // for a handle that is not open.
  int DeleteHandle(int handle);

  KitLog log;
  FileReader files;
  Compositor draw;
};

}  // namespace tategaki
