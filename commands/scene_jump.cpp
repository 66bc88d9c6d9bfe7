// The scene jump: another script file takes the place of the current one.
#include "commands/command.h"
#include "engine/screens_api.h"
#include "engine/script_buffer.h"
#include "engine/waits.h"

namespace tategaki {

void JumpToScript(Engine& engine, Command& command) {
  EngineState& s = engine.s();
  command.path += "txt";
  // A failed load changes nothing (LoadScriptFile shows its message).
  if (!LoadScriptFile(engine, command.path)) return;
  s.ScriptPath.Set(command.path);
  SelectAndClear(engine, s.TextLayer);
  ClearHistory(engine);
  s.HistoryCount = 1;
  s.LastPageStart = 1;
  s.RestartFlag = 1;
  engine.kit.draw.SelectTarget(kBackBuffer);
  FadeInStage(engine);
}

// Resuming from a save slot comes with the save and load screens.
void ResumeFromSlot(Engine&, int) {}

}  // namespace tategaki
