/*
 * Turns the bracket command at the script cursor into a call to its handler. ReadCommand cuts the
 * name and extension out of the cells, and ExecuteCommand chooses by extension alone, except for
 * "com", where the name decides: the visual commands are tried first, and the sound commands only
 * if none of those took it. An unlisted extension does nothing. ExecuteCommand does not advance
 * the cursor itself.
 */
#include <array>
#include <cstring>

#include "commands/command.h"
#include "engine/screens_api.h"
#include "engine/script_buffer.h"
#include "engine/texts.h"
#include "engine/waits.h"

namespace tategaki {

// With the cursor on "[" of "[bgm_stop.com]", cells 1 to 8 give "bgm_stop" and 10 to 12 give
// "com". The dot and closing bracket are skipped unchecked.
Command ReadCommand(std::span<const ScriptCell> cells, int32_t cursor) {
  auto first = [&cells](int32_t at) -> char {
    return at >= 0 && static_cast<size_t>(at) < cells.size() ? static_cast<char>(cells[static_cast<size_t>(at)][0]) : 0;
  };
  Command command;
  for (int i = 1; i <= 8; ++i) command.name += first(cursor + i);
  for (int i = 10; i <= 12; ++i) command.extension += first(cursor + i);
  // A zero byte in the name ends it, as the engine's text buffers would.
  command.name = command.name.substr(0, strnlen(command.name.c_str(), 8));
  // Cells past the end read as zero bytes; left in, they would make the string differ from every
  // extension it is compared with.
  command.extension = command.extension.substr(0, strnlen(command.extension.c_str(), 3));
  command.path = "data/" + command.name + ".";
  command.nameWithDot = command.name + ".";
  return command;
}

Command ReadCommand(const EngineState& s, int32_t cursor) { return ReadCommand(s.ScriptBuffer, cursor); }

void ReportMissing(Engine& engine, const std::string& what) {
  ShowReaderMessage(engine, std::string(texts::kFileMissing) + what);
}

void ExecuteCommand(Engine& engine) {
  Command command = ReadCommand(engine.s(), engine.s().ScriptCursor);
  const std::string& e = command.extension;
  // The extension table, in its order.
  if (e == "jpg" || e == "jp1" || e == "jp2" || e == "jp3" || e == "jp4") {
    ShowPicture(engine, command);
  } else if (e == "jpa") {
    ShowOverlay(engine, command);
  } else if (e == "wav" || e == "wa2" || e == "wa3" || e == "wa4" || e == "mp3" || e == "mp2" || e == "mp4") {
    PlaySoundCommand(engine, command);
  } else if (e == "txt") {
    JumpToScript(engine, command);
  } else if (e == "com") {
    // The named commands, in their order; an unknown name does nothing.
    if (!RunVisualCommand(engine, command.name)) RunSoundCommand(engine, command.name);
  }
}

}  // namespace tategaki
