// The script in cells: loading a script file into ScriptBuffer, and the
// page record's reset.
#pragma once

#include <span>
#include <string_view>

#include "engine/engine.h"

namespace tategaki {

// Fills ScriptBuffer from cell 1 with the file at `path`: a lead byte or a
// CR takes the next byte with it (0xFF past the end of the file), every
// other byte is a cell of its own. Cells past the new script keep what was
// there. On failure draws "ファイルオープン失敗" at (0, 30) and returns false.
bool LoadScriptFile(Engine& engine, std::string_view path);
// Cuts the cell at `offset` of a script's bytes as loading does: a lead
// byte or CR takes the next byte with it. Returns the next cell's offset.
size_t CutCell(std::span<const uint8_t> bytes, size_t offset, ScriptCell& cell);
void ClearHistory(Engine& engine);

// The cell's bytes as the one-character string the drawing routines take;
// outside the buffer (a script that runs off its end) an empty string, never
// the bytes of whatever state follows the buffer.
inline const char* CellString(const EngineState& s, int32_t index) {
  if (index < 0 || index >= kScriptCells) return "";
  return reinterpret_cast<const char*>(s.ScriptBuffer[static_cast<size_t>(index)].data());
}
// The cell at `index`, or an empty cell outside the buffer.
inline std::array<uint8_t, 3> Cell(const EngineState& s, int32_t index) {
  if (index < 0 || index >= kScriptCells) return {0, 0, 0};
  return s.ScriptBuffer[static_cast<size_t>(index)];
}
inline bool CellIs(const EngineState& s, int32_t index, uint8_t b0, uint8_t b1) {
  const auto c = Cell(s, index);
  return c[0] == b0 && c[1] == b1;
}

// ）」』、。: the closing marks that may hang in a column's last row.
inline bool IsHangingMark(const std::array<uint8_t, 3>& c) {
  return c[0] == 0x81 && (c[1] == 0x41 || c[1] == 0x42 || c[1] == 0x6A || c[1] == 0x76 || c[1] == 0x78);
}

}  // namespace tategaki
