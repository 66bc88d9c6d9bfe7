// The scene jump (another script file takes the place of the current one)
// and the resume from a save slot.
#include <algorithm>

#include "commands/command.h"
#include "engine/screens_api.h"
#include "engine/script_buffer.h"
#include "engine/startup.h"
#include "engine/texts.h"
#include "engine/waits.h"
#include "engine/slot_files.h"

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

namespace {

std::string SlotLine(FileReader& files, int handle, size_t limit) { return ReadSlotLine(files, handle, limit); }

int32_t SlotNumber(FileReader& files, int handle, int32_t low, int32_t high) {
  return std::clamp(DecimalValue(SlotLine(files, handle, 255).c_str()), low, high);
}

}  // namespace

void ResumeFromSlot(Engine& engine, int slot) {
  EngineState& s = engine.s();
  FileReader& files = engine.kit.files;
  SoundSystem& sound = engine.kit.sound;
  Compositor& draw = engine.kit.draw;
  // A slot whose files cannot be opened now resumes nothing: the story goes
  // on where it was.
  const int file = files.Open(SlotFileName(slot));
  const int list = files.Open(SlotListName(slot));
  if (file <= 0 || list <= 0) {
    files.Close(file);
    files.Close(list);
    return;
  }
  ClearHistory(engine);
  for (int v = 255; v >= 0; v -= 5) {
    sound.SetVolume(v, s.BgmHandle);
    sound.SetVolume(v, s.SoundEffectHandle);
    WaitMs(engine, 10);
  }
  sound.Stop(s.BgmHandle);
  sound.Stop(s.SoundEffectHandle);
  FadeScreenToBlack(engine);

  // The slot file: a slot is outside input, so paths must name files of
  // the game and numbers are held to what the engine can take.
  SlotLine(files, file, 29);  // the date
  s.ScriptPath.Set(SlotLine(files, file, 19));
  s.CurrentBgmName.Set(SlotLine(files, file, 19));
  s.CurrentPictureName.Set(SlotLine(files, file, 19));
  s.ReservedText1.Set(SlotLine(files, file, 19));
  s.ReservedText2.Set(SlotLine(files, file, 255));
  s.ReservedText3.Set(SlotLine(files, file, 255));
  s.HistoryCount = SlotNumber(files, file, 1, kHistoryEntries - 1);
  s.LastPageStart = SlotNumber(files, file, 1, kScriptCells - 1);
  s.FrameOn = DecimalValue(SlotLine(files, file, 255).c_str());
  s.StageDimmed = DecimalValue(SlotLine(files, file, 255).c_str());
  s.TextBackOn = DecimalValue(SlotLine(files, file, 255).c_str());
  files.Close(file);

  const std::string script(s.ScriptPath.View());
  if (IsGamePath(script)) {
    LoadScriptFile(engine, script);
  } else {
    ShowReaderMessage(engine, texts::kFileOpenFailed);
  }
  PresentFrame(engine);
  s.ScriptCursor = s.LastPageStart;
  for (int i = 1; i <= s.HistoryCount; ++i) {
    s.HistoryIndex[static_cast<size_t>(i)] = DecimalValue(SlotLine(files, list, 29).c_str());
  }
  files.Close(list);

  const std::string pictureName(s.CurrentPictureName.View());
  const int picture = IsGamePath(pictureName) ? draw.LoadPicture(pictureName) : -1;
  draw.SelectTarget(s.PictureScreen);
  draw.DrawImage(0, 0, picture, true);
  ComposeStage(engine, picture);
  draw.DeleteImage(picture);
  SelectAndClear(engine, s.TextLayer);

  sound.Delete(s.BgmHandle);
  const std::string music(s.CurrentBgmName.View());
  s.BgmHandle = IsGamePath(music) ? sound.Load(music) : -1;
  sound.SetVolume(0, s.BgmHandle);
  sound.Play(s.BgmHandle, 3, true);
  for (int v = 1; v <= 251; v += 10) {
    sound.SetVolume(v, s.BgmHandle);
    WaitMs(engine, 10);
  }
  FadeInStage(engine);
}

}  // namespace tategaki
