// A script file read as the engine reads it, without running it: cut into
// cells by the engine's rule, walked as the text loop walks it, with every
// cell's place in the file as an editor counts it, and what in the text
// itself is wrong or will not show.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/diagnostics.h"

namespace tategaki {

struct SourcePlace {
  int line = 1, column = 1;  // from 1, in characters
};

// A bracket command where the text loop meets one.
struct CommandToken {
  SourcePlace place;
  std::string name;       // the first bytes of cells 1-8, as the engine reads them
  std::string extension;  // of cells 10-12
  // The 14 cells as written, in UTF-8 for messages: line ends and other
  // bytes that do not print as C escapes ("\r\n", "\x82\x20").
  std::string written;
  bool fixedForm = true;  // "." in cell 9, "]" in cell 13, one byte in each name cell
  // A "[" among the 13 cells after this one: a command swallowed with them.
  std::optional<SourcePlace> swallowedCommand;
};

struct ScriptScan {
  std::vector<CommandToken> commands;  // in order, up to a ■ (nothing after it runs)
  std::vector<Diagnostic> findings;    // about the text; their file is left empty
  std::vector<SourcePlace> cellPlaces; // place of cell i at index i - 1
};

ScriptScan ScanScript(std::span<const uint8_t> bytes);

// The place of cell `cell` (from 1); past the end, the place after the last.
SourcePlace PlaceOfCell(const ScriptScan& scan, int64_t cell);

}  // namespace tategaki
