// A bracket command as ExecuteCommand reads it, and the handlers it runs.
#pragma once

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
