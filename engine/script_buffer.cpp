#include "engine/script_buffer.h"

#include "engine/texts.h"
#include "platform/files/sjis.h"

namespace tategaki {
namespace {

// Loading pumps the window now and then so it stays responsive; once per
// cell, as a byte-at-a-time reader would, costs more than the load itself.
constexpr int kCellsPerPump = 1024;

}  // namespace

bool LoadScriptFile(Engine& engine, std::string_view path) {
  EngineState& s = engine.s();
  FileReader& files = engine.kit.files;
  const int handle = files.Open(path);
  const int64_t size = handle > 0 ? files.Size(handle) : -1;
  if (handle <= 0 || size < 0) {
    files.Close(handle);
    ShowReaderMessage(engine, texts::kFileOpenFailed);
    return false;
  }
  s.ScriptLength = static_cast<uint32_t>(size);
  s.CellCount = 1;
  // The file is read in one go; the cells are cut exactly as reading it a
  // byte at a time at each offset would cut them.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const int64_t got = size > 0 ? files.Read(bytes.data(), size, handle) : 0;
  bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  files.Close(handle);
  const size_t length = s.ScriptLength;
  size_t offset = 0;
  while (offset < length) {
    // A script longer than the buffer loads its first 100000 cells; the
    // rest is left out rather than written past the end.
    if (s.CellCount >= kScriptCells) break;
    offset = CutCell(bytes, offset, s.ScriptBuffer[static_cast<size_t>(s.CellCount)]);
    ++s.CellCount;
    if (s.CellCount % kCellsPerPump == 0) engine.backend.PumpMessages();
  }
  return true;
}

size_t CutCell(std::span<const uint8_t> bytes, size_t offset, ScriptCell& cell) {
  // A byte the file claimed but could not give reads as the kit's
  // end-of-file byte.
  auto byteAt = [&](size_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0xFF; };
  const uint8_t b = byteAt(offset);
  if (IsSjisLeadByte(b) || b == 0x0D) {
    cell = {b, byteAt(offset + 1), 0};
    return offset + 2;
  }
  cell = {b, 0, 0};
  return offset + 1;
}

void ClearHistory(Engine& engine) { engine.s().HistoryIndex.fill(0); }

}  // namespace tategaki
