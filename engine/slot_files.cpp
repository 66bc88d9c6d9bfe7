/*
 * Names, writes and reads the files of the save slots. WriteSlot turns the engine state into text
 * with one value per line; SlotDateLine opens the result again, reads its first two lines through
 * ReadSlotLine and decides whether the slot counts as filled. Writer and reader therefore share a
 * line order, the date first and the script path second. A slot whose slot file or list does not
 * open is written anew by WriteEmptySlot.
 */
#include "engine/slot_files.h"

#include <cstdio>

#include "engine/texts.h"
#include "platform/files/file_write.h"
#include "platform/files/path_lookup.h"

namespace tategaki {
namespace {

std::string Numbered(const char* format, int slot) {
  char name[32];
  std::snprintf(name, sizeof name, format, slot);
  return name;
}

bool WriteText(Engine& engine, const std::string& name, const std::string& text) {
  return WriteFileReplacing(engine.kit.files.WritablePath(name), std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

std::string ReadSlotLine(FileReader& files, int handle, size_t limit) {
  // One byte more than the limit, for the terminating zero.
  std::vector<char> buffer(limit + 1, 0);
  if (files.ReadLine(buffer.data(), static_cast<int>(buffer.size()), handle) < 0) return {};
  // Copied before the loop below reads the rest of an overlong line into the same buffer.
  std::string line = buffer.data();
  // The line ended when the read stopped after its CR LF (or a zero byte,
  // or the end of the file); otherwise skip the rest of it.
  auto ended = [&] {
    // The bytes just before the read position tell how the read stopped. With limit 4 and the line
    // "abcdef", the first read stops after "abcd"; the last two bytes are "cd", so reading goes on
    // until CR LF lies behind the position.
    const int64_t position = files.Tell(handle);
    if (position >= files.Size(handle)) return true;
    char last[2] = {0, 0};
    if (position >= 1) files.ReadAt(handle, static_cast<uint64_t>(position - 1), &last[1], 1);
    if (position >= 2) files.ReadAt(handle, static_cast<uint64_t>(position - 2), &last[0], 1);
    return (last[0] == '\r' && last[1] == '\n') || last[1] == '\0';
  };
  while (!ended() && files.ReadLine(buffer.data(), static_cast<int>(buffer.size()), handle) >= 0) {
  }
  return line;
}

std::string SlotFileName(int slot) { return Numbered("save_%02d.txt", slot); }
std::string SlotListName(int slot) { return Numbered("save_list_%02d.txt", slot); }
std::string SlotThumbnailName(int slot) { return Numbered("save%02d.bmp", slot); }

bool IsSlotFileName(std::string_view name) {
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (name == SlotFileName(slot) || name == SlotListName(slot) || name == SlotThumbnailName(slot)) return true;
  }
  return false;
}

bool IsGamePath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return false;  // a drive
  // As the file-read layer takes it, so that whatever a scene jump reached
  // a save can name again.
  return StaysInside(path);
}

void WriteEmptySlot(Engine& engine, int slot) {
  std::string text;
  for (int i = 0; i < 9; ++i) text += "NO DATA\r\n";
  WriteText(engine, SlotFileName(slot), text);
  WriteText(engine, SlotListName(slot), "1\r\n");
}

void WriteSlot(Engine& engine, int slot) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  // SaveBmp takes its pixels from the selected image, so MenuCapture must already hold the screen
  // to be shown as the thumbnail.
  draw.SelectTarget(s.MenuCapture);
  draw.SaveBmp(0, 0, 800, 600, engine.kit.files.WritablePath(SlotThumbnailName(slot)));
  draw.SelectTarget(kBackBuffer);
  const LocalTime now = engine.backend.Now();
  char date[64];
  std::snprintf(date, sizeof date, texts::kDateFormat, now.year, now.month, now.day, now.hour, now.minute);
  std::string text = std::string(date) + "\r\n";
  for (const Name* name : {&s.ScriptPath, &s.CurrentBgmName, &s.PageStartPictureName, &s.ReservedText1,
                           &s.ReservedText2, &s.ReservedText3}) {
    text += std::string(name->View()) + "\r\n";
  }
  for (int32_t value : {s.HistoryCount - 1, s.LastPageStart, s.FrameOn, s.StageDimmed, s.TextBackOn}) {
    text += std::to_string(value) + "\r\n";
  }
  std::string list;
  // Entry 0 is left out and the entry at HistoryCount is included, as far as the array reaches: a
  // count of 3 gives three lines, entries 1 to 3.
  for (int i = 1; i <= s.HistoryCount && i < kHistoryEntries; ++i) list += std::to_string(s.HistoryIndex[i]) + "\r\n";
  // The slot file goes last: until it is replaced, the slot loads as it was.
  WriteText(engine, SlotListName(slot), list);
  WriteText(engine, SlotFileName(slot), text);
}

std::string SlotDateLine(Engine& engine, int slot, size_t lineLimit) {
  FileReader& files = engine.kit.files;
  const int file = files.Open(SlotFileName(slot));
  const int list = files.Open(SlotListName(slot));
  if (file <= 0 || list <= 0) {
    files.Close(file);
    files.Close(list);
    WriteEmptySlot(engine, slot);
    return {};
  }
  const std::string date = ReadSlotLine(files, file, lineLimit);
  const std::string script = ReadSlotLine(files, file, lineLimit);
  files.Close(file);
  files.Close(list);
  // A slot whose script is gone or lies outside the game counts as empty, but its files are left
  // as they are.
  if (date == "NO DATA" || !IsGamePath(script) || !FileExists(engine, script)) return {};
  // An empty string means an empty slot to the caller, so a filled slot with a blank date line
  // returns a space.
  return date.empty() ? " " : date;
}

}  // namespace tategaki
