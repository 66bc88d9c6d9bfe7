#include "engine/engine.h"

#include "engine/startup.h"
#include "engine/text_flow.h"

namespace tategaki {

void EndProgram(Engine& engine, int status) {
  // The kit is shut down by its owner once the run has unwound.
  (void)engine;
  throw ProgramEnd{status};
}

void ShowReaderMessage(Engine& engine, const std::string& message) {
  engine.kit.draw.SelectTarget(kBackBuffer);
  engine.kit.text.DrawFormatDefault(0, 30, MakeColour(255, 255, 255), "%s", message.c_str());
  if (engine.onReaderMessage) engine.onReaderMessage(message);
}

bool FileExists(Engine& engine, const std::string& path) {
  const int handle = engine.kit.files.Open(path);
  if (handle <= 0) return false;
  engine.kit.files.Close(handle);
  return true;
}

int RunEngine(Engine& engine) {
  try {
    Startup(engine);
    TextFlowLoop(engine);
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const BackendStopped&) {
    return 0;  // as when the window is gone
  }
}

}  // namespace tategaki
