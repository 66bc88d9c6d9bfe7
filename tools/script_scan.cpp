/*
 * Checks a script's raw bytes without running it, and maps the engine's cell numbers to lines and
 * columns. ScanScript cuts the bytes into cells first, and everything after works on cell indexes:
 * the places, the encoding check, the line ends, and last a walk that collects commands and checks
 * annotations. That walk must step over the same number of cells as the engine does, or it would
 * take text for commands and the reverse. PlaceOfCell later reads the places that the scan
 * recorded.
 */
#include "tools/script_scan.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/files/cp932.h"
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

// Faults beyond this many are only counted, and the count is told in one closing finding.
constexpr int kMaxEncodingFindings = 20;
// N_ only marks the text for translation; _() looks it up where the advice is used.
constexpr const char* kConvertAdvice =
    N_("the engine reads Shift-JIS (code page 932); convert it, for example: iconv -f UTF-8 -t CP932 FILE > NEW");

struct Cell {
  size_t offset;
  uint8_t first, second;  // second is 0 for a one-byte cell, 0xFF past the end
  // Also true for a CR, and for a lead byte that the end of the file cut off.
  bool twoByte;
  bool Is(uint8_t a, uint8_t b) const { return first == a && second == b; }
};

// The gap between the two ranges, 0xA0 to 0xDF, holds the one-byte half-width katakana.
bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The engine's cut: a lead byte or CR takes the byte after it along.
std::vector<Cell> CutCells(std::span<const uint8_t> bytes) {
  std::vector<Cell> cells;
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t b = bytes[at];
    if (IsLeadByte(b) || b == 0x0D) {
      cells.push_back({at, b, at + 1 < bytes.size() ? bytes[at + 1] : uint8_t{0xFF}, true});
      // May step past the end when the second byte is missing, which ends the loop. The bytes 81
      // A1 0D 0A 41 give three cells, at offsets 0, 2 and 4.
      at += 2;
    } else {
      cells.push_back({at, b, 0, false});
      at += 1;
    }
  }
  return cells;
}

std::string Hex(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// What is wrong with a cell as Shift-JIS, or "".
std::string EncodingFault(const Cell& cell, size_t fileSize) {
  // What follows a CR is left to the check of line ends.
  if (cell.first == 0x0D) return "";
  if (cell.twoByte) {
    // The end is told by the offset, not by the 0xFF in `second`, since a file may really hold an
    // 0xFF there.
    if (cell.offset + 1 >= fileSize) return Format(_("the file ends inside a two-byte character (%s)"), Hex(cell.first));
    const uint8_t t = cell.second;
    // Second bytes run from 0x40 to 0xFC without 0x7F; a pair in that range may still have no
    // character assigned.
    if (t < 0x40 || t == 0x7F || t > 0xFC || Cp932ToUnicode(cell.first, t) == 0) {
      return Format(_("the bytes %s %s are not a Shift-JIS character"), Hex(cell.first), Hex(t));
    }
    return "";
  }
  if (cell.first >= 0x80 && Cp932ToUnicode(cell.first) == 0) {
    return Format(_("the byte %s is not a Shift-JIS character"), Hex(cell.first));
  }
  return "";
}

// A cell as written, for a message: a character that prints as itself,
// anything else as C escapes.
std::string Written(const Cell& cell) {
  auto escape = [](uint8_t b) {
    switch (b) {
      case '\r':
        return std::string("\\r");
      case '\n':
        return std::string("\\n");
      case '\t':
        return std::string("\\t");
      default:
        break;
    }
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", b);
    return std::string(text);
  };
  if (cell.first == 0x0D) {
    return escape(cell.first) + (cell.second == 0xFF ? "" : Written({cell.offset + 1, cell.second, 0, false}));
  }
  if (cell.twoByte) {
    // A pair without a character falls through to the escapes, so the message shows its raw bytes.
    if (cell.second != 0xFF && Cp932ToUnicode(cell.first, cell.second) != 0) {
      return Cp932ToUtf8(std::string{static_cast<char>(cell.first), static_cast<char>(cell.second)});
    }
    return escape(cell.first) + (cell.second == 0xFF ? "" : escape(cell.second));
  }
  if (cell.first >= 0x20 && cell.first < 0x7F) return std::string(1, static_cast<char>(cell.first));
  if (cell.first >= 0xA1 && cell.first <= 0xDF) return Cp932ToUtf8(std::string(1, static_cast<char>(cell.first)));
  return escape(cell.first);
}

// A CR cell counts as blank whatever byte it took along, since that byte went into the line end.
bool IsBlank(const Cell& cell) {
  return cell.first == 0x0D || cell.first == 0x0A || cell.first == ' ' || cell.first == '\t' ||
         cell.Is(0x81, 0x40);  // full-width space
}

}  // namespace

ScriptScan ScanScript(std::span<const uint8_t> bytes) {
  ScriptScan scan;
  auto find = [&scan](SourcePlace place, Severity severity, std::string message) {
    // The file name is left empty, as the scan is given bytes and no path.
    scan.findings.push_back({"", place.line, place.column, severity, std::move(message)});
  };
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    find({}, Severity::kError,
         _("the script is saved as UTF-16; the engine reads Shift-JIS (code page 932); convert it, for example: "
           "iconv -f UTF-16 -t CP932 FILE > NEW"));
    // Cells cut from UTF-16 would mean nothing, so the scan stops with no places and no commands.
    return scan;
  }

  const std::vector<Cell> cells = CutCells(bytes);
  // Each cell's place as an editor counts lines and characters.
  SourcePlace place;
  for (const Cell& cell : cells) {
    // Recorded before `place` moves on, so entry i is where cell i starts.
    scan.cellPlaces.push_back(place);
    // In the bytes A, CR, B, C the CR takes B along as column 1 of the new line, so C is placed at
    // column 2.
    if (cell.first == 0x0D && cell.second != 0xFF && cell.second != 0x0A) {
      place = {place.line + 1, 2};  // a lone CR, and the character it took along
    } else if (cell.first == 0x0D || cell.first == 0x0A) {
      place = {place.line + 1, 1};
    } else {
      // Columns count cells, not bytes: a two-byte character moves on by one.
      ++place.column;
    }
  }
  // Just after the last cell; placeOf gives it for an index past the cells.
  const SourcePlace end = place;
  auto placeOf = [&](size_t index) { return index < scan.cellPlaces.size() ? scan.cellPlaces[index] : end; };

  // The encoding: UTF-8 (with or without its mark) is told once, as such.
  bool utf8 = false;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    find({}, Severity::kError, Format(_("the script is saved as UTF-8 with a byte-order mark; %s"), _(kConvertAdvice)));
    utf8 = true;
  } else {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t firstHigh = 0;
    while (firstHigh < bytes.size() && bytes[firstHigh] < 0x80) ++firstHigh;
    // Pure ASCII reads the same in both encodings, so only a file with a high byte can be called
    // UTF-8.
    if (firstHigh < bytes.size() && IsUtf8(text)) {
      size_t cell = 0;
      while (cell < cells.size() && cells[cell].offset < firstHigh) ++cell;
      // The cell found starts at the first high byte, or is the next one when a CR took that byte
      // along.
      find(placeOf(cell), Severity::kError, Format(_("the script is saved as UTF-8; %s"), _(kConvertAdvice)));
      utf8 = true;
    }
  }
  if (!utf8) {
    int faults = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      const std::string fault = EncodingFault(cells[i], bytes.size());
      if (fault.empty()) continue;
      // With 25 faults, 20 are told one by one and the closing finding says 5 more.
      if (++faults <= kMaxEncodingFindings) find(placeOf(i), Severity::kError, fault);
    }
    if (faults > kMaxEncodingFindings) {
      find(end, Severity::kError,
           Format(_("%d more places in this file are not Shift-JIS"), faults - kMaxEncodingFindings));
    }
  }

  // Line ends other than CR LF, told once each with their count (not in a
  // file already told to be in another encoding).
  size_t loneLf = 0, loneCr = 0, firstLf = 0, firstCr = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    // The LF of a CR LF sits in the CR's cell and is not seen here. The bytes 0D 0D 0A are cut
    // into CR CR and LF, and count as one lone CR and one lone LF.
    if (cells[i].first == 0x0A && !cells[i].twoByte && loneLf++ == 0) firstLf = i;
    // A CR as the file's last byte has 0xFF as its second and counts as lone too.
    if (cells[i].first == 0x0D && cells[i].second != 0x0A && loneCr++ == 0) firstCr = i;
  }
  if (utf8) loneLf = loneCr = 0;
  if (loneLf > 0) {
    find(placeOf(firstLf), Severity::kWarning,
         Format(_("a line ends in LF alone (%zu in this file): the engine draws a lone LF as a character and keeps "
                  "to the column; save the file with CR LF line ends"),
                loneLf));
  }
  if (loneCr > 0) {
    find(placeOf(firstCr), Severity::kWarning,
         Format(_("a line ends in CR alone (%zu in this file): the engine takes the character after it into the "
                  "line end; save the file with CR LF line ends"),
                loneCr));
  }

  // The text loop's walk: commands and annotations are read whole, ■ ends it.
  for (size_t i = 0; i < cells.size();) {
    const Cell& cell = cells[i];
    if (cell.Is(0x81, 0xA1)) {
      // Only the first cell that is not blank is told, so line ends after the ■ cause no warning.
      for (size_t j = i + 1; j < cells.size(); ++j) {
        if (IsBlank(cells[j])) continue;
        const SourcePlace mark = placeOf(i);
        find(placeOf(j), Severity::kWarning,
             Format(_("nothing from here on is ever shown or run: the \xE2\x96\xA0 at %d:%d ends the story, and every "
                      "page after it stays empty"),
                    mark.line, mark.column));
        break;
      }
      break;
    }
    if (cell.first == '[' && !cell.twoByte) {
      // A command takes 14 cells, i to i + 13. In a file of 20 cells the last place it can start
      // is index 6.
      if (i + 13 >= cells.size()) {
        find(placeOf(i), Severity::kError,
             _("the command is cut short by the end of the file; a command is \"[\", 8 characters, \".\", 3 "
               "characters and \"]\""));
        break;
      }
      CommandToken token;
      token.place = placeOf(i);
      // Cell 0 is the bracket, 1 to 8 the name, 9 the dot, 10 to 12 the extension and 13 the
      // closing bracket.
      for (size_t k = 0; k < 14; ++k) {
        const Cell& part = cells[i + k];
        token.written += Written(part);
        if (k >= 1 && k <= 8) token.name += static_cast<char>(part.first);
        if (k >= 10 && k <= 12) token.extension += static_cast<char>(part.first);
        const bool nameCell = (k >= 1 && k <= 8) || (k >= 10 && k <= 12);
        // Only the first byte of a two-byte cell went into the name, so the command is marked as
        // not in the fixed form.
        if (nameCell && part.twoByte) token.fixedForm = false;
        // The walk skips all 14 cells, so a command that starts inside this one gets no token of
        // its own; the first such bracket is kept here.
        if (k >= 1 && part.first == '[' && !part.twoByte && !token.swallowedCommand) {
          token.swallowedCommand = placeOf(i + k);
        }
      }
      // A zero byte ends the name, as it does in the engine.
      token.name.resize(std::min(token.name.find('\0'), token.name.size()));
      // Without a zero byte find gives npos, and min then keeps the whole string.
      token.extension.resize(std::min(token.extension.find('\0'), token.extension.size()));
      token.fixedForm = token.fixedForm && cells[i + 9].first == '.' && !cells[i + 9].twoByte &&
                        cells[i + 13].first == ']' && !cells[i + 13].twoByte;
      // Recorded even when the form is wrong; `fixedForm` carries the verdict.
      scan.commands.push_back(std::move(token));
      i += 14;
      continue;
    }
    if (cell.first == '{' && !cell.twoByte) {
      // An annotation takes 4 cells: the opening brace, two characters and the closing brace.
      if (i + 3 >= cells.size()) {
        find(placeOf(i), Severity::kError, _("the annotation is cut short by the end of the file"));
        break;
      }
      if (cells[i + 3].first != '}') {
        bool closesLater = false;
        // Looks no further than the line's end, and only to choose between the two messages.
        for (size_t j = i + 1; j < cells.size() && cells[j].first != 0x0D && cells[j].first != 0x0A; ++j) {
          if (cells[j].first == '}') {
            closesLater = true;
            break;
          }
        }
        if (closesLater) {
          find(placeOf(i), Severity::kWarning,
               _("an annotation holds exactly two characters, as in {\xE3\x81\xB5\xE3\x82\x8A}: the engine draws the "
                 "two after \"{\" and skips the one after them"));
        } else {
          find(placeOf(i), Severity::kError,
               _("this \"{\" never closes: the engine takes the next two characters as an annotation and skips the "
                 "one after them"));
        }
      }
      // Four cells are skipped even if the fourth is no closing brace. In {abc} that passes over
      // "{abc", and the brace left over is walked as plain text.
      i += 4;
      continue;
    }
    ++i;
  }
  return scan;
}

// `cell` counts from 1, like the script cursor: 1 gives the first recorded place. Zero, a negative
// number or one past the end gives the column after the last cell, on that cell's own line even if
// it is a line end.
SourcePlace PlaceOfCell(const ScriptScan& scan, int64_t cell) {
  if (cell >= 1 && static_cast<size_t>(cell) <= scan.cellPlaces.size()) {
    return scan.cellPlaces[static_cast<size_t>(cell - 1)];
  }
  // No cells were recorded, as for an empty or a UTF-16 script, and back() needs at least one.
  if (scan.cellPlaces.empty()) return {};
  SourcePlace last = scan.cellPlaces.back();
  ++last.column;
  return last;
}

}  // namespace tategaki
