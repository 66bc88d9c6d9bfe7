// The engine's context: its named state and the kit beneath it. The
// engine's logic is free functions over this context, one file per part.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/engine_state.h"
#include "engine/reader_hook.h"
#include "engine/text_shown_hook.h"
#include "platform/backend/backend.h"
#include "platform/kit/kit.h"

namespace tategaki {

struct Engine {
  Engine(Kit& kitIn, Backend& backendIn) : kit(kitIn), backend(backendIn) {}
  Kit& kit;
  Backend& backend;
  // Large (the cell buffer and the page record): kept on the heap.
  std::unique_ptr<EngineState> state = std::make_unique<EngineState>();
  EngineState& s() { return *state; }
  // Told every message the engine shows the reader (a missing file, a
  // script that cannot be opened), in Shift-JIS, for tools that play a game
  // unattended.
  std::function<void(const std::string& message)> onReaderMessage;
  // Beyond the original: asked whether a wait may pass (auto mode,
  // skipping); nullptr, as the original, never.
  ReaderHook* reader = nullptr;
  // The story's text as the reader is shown it, for the text stream and
  // speech (not part of the original; inert without a listener).
  TextShownHook textShown;
};

// Thrown where the program ends (the close box, the window gone, the
// menu's quit), after the kit is shut down; carries the exit status. The
// runner catches it, so an engine run can end inside any nested loop.
struct ProgramEnd {
  int status;
};

// Shuts the kit down and ends the program with `status`.
[[noreturn]] void EndProgram(Engine& engine, int status);

// Draws `message` in white at (0, 30) on the back buffer, where the engine
// reports a failure to the reader, and tells `onReaderMessage`.
void ShowReaderMessage(Engine& engine, const std::string& message);

// True when the file can be opened (opened and closed again at once).
bool FileExists(Engine& engine, const std::string& path);

// Start-up, then the text flow loop; returns the program's exit status.
int RunEngine(Engine& engine);

}  // namespace tategaki
