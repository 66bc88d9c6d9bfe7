// A bracket command as ExecuteCommand reads it, and the handlers it runs.
#pragma once

#include <span>
#include <string>

#include "engine/engine.h"

namespace tategaki {

// "[" + 8 name characters + "." + 3 extension characters + "]", read by
// position: only the first byte of each name and extension cell counts.
struct Command {
  std::string name;       // 8 characters
  std::string extension;  // 3 characters
  std::string path;       // "data/" + name + "." (a handler appends its extension)
  std::string nameWithDot;
};

Command ReadCommand(const EngineState& s, int32_t cursor);
// The same from any run of cells (a script not loaded yet); cells outside
// it are empty.
Command ReadCommand(std::span<const ScriptCell> cells, int32_t cursor);

// What the script from `cursor` will load and draw, for the look-ahead:
// through the next wait mark and on to the one after it (a mark under the
// cursor aside), into the script a jump on the way names; the glyphs of at
// most a page that the fonts have not made yet.
LookAheadPlan PlanAhead(Engine& engine, int32_t cursor);

// The missing-file line at (0, 30) on the back buffer, in white.
void ReportMissing(Engine& engine, const std::string& what);

// Pictures and visual commands.
void ShowPicture(Engine& engine, Command& command);  // "jpg", "jp1", "jp2", "jp3", "jp4"
void ShowOverlay(Engine& engine, Command& command);  // "jpa"
void ComposeStage(Engine& engine, int picture);
bool RunVisualCommand(Engine& engine, const std::string& name);

// Sound.
void PlaySoundCommand(Engine& engine, Command& command);
bool RunSoundCommand(Engine& engine, const std::string& name);

// The scene jump ("txt").
void JumpToScript(Engine& engine, Command& command);

}  // namespace tategaki
