// What the script will need next, read off its cells the way the text loop
// will walk them, for the kit's look-ahead to prepare while the reader reads.
#include <algorithm>
#include <span>
#include <vector>

#include "commands/command.h"
#include "commands/command_table.h"
#include "engine/draw_char.h"
#include "engine/screens_api.h"
#include "engine/script_buffer.h"
#include "platform/files/sjis.h"

namespace tategaki {
namespace {

// A page holds 16 columns of 20 characters; the walk stops a little past.
constexpr int kMostCharacters = 400;
constexpr int32_t kMostCells = 4000;

using Cells = std::span<const ScriptCell>;

ScriptCell CellAt(Cells cells, int32_t at) {
  return at >= 0 && static_cast<size_t>(at) < cells.size() ? cells[static_cast<size_t>(at)] : ScriptCell{};
}
bool Is(const ScriptCell& c, uint8_t b0, uint8_t b1) { return c[0] == b0 && c[1] == b1; }
bool IsWaitMark(const ScriptCell& c) { return Is(c, 0x81, 0xA2) || Is(c, 0x81, 0xA3); }  // △ ▲

// The glyphs of one font still to be made: codes neither cached nor offered.
struct FontCodes {
  Font* font = nullptr;
  std::vector<uint16_t> codes;
  void Add(uint16_t code) {
    if (font == nullptr || font->HasGlyph(code)) return;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  void AddCell(const ScriptCell& cell) {
    for (size_t i = 0; i < cell.size() && cell[i] != 0; ++i) {
      if (IsSjisLeadByte(cell[i]) && i + 1 < cell.size() && cell[i + 1] != 0) {
        Add(static_cast<uint16_t>(cell[i] << 8 | cell[i + 1]));
        ++i;
      } else {
        Add(cell[i]);
      }
    }
  }
};

struct PlanBuilder {
  LookAheadPlan plan;
  FontCodes main, small;
  int characters = 0;
  int marksLeft = 2;

  // Walks `cells` from `at` until the marks or characters run out. Returns
  // the path of the script a jump on the way goes to, else "".
  std::string Walk(Cells cells, int32_t at) {
    for (const int32_t end = at + kMostCells; at < end && characters < kMostCharacters && marksLeft > 0;) {
      const ScriptCell c = CellAt(cells, at);
      if (c[0] == 0 || Is(c, 0x81, 0xA1)) break;  // the end, ■
      if (IsWaitMark(c)) {
        --marksLeft;
        ++at;
      } else if (c[0] == '[') {
        const Command command = ReadCommand(cells, at);
        const auto entry = std::find_if(kCommandExtensions.begin(), kCommandExtensions.end(),
                                        [&command](const auto& e) { return e.extension == command.extension; });
        if (entry != kCommandExtensions.end()) {
          const std::string file = command.path + std::string(entry->fileExtension);
          switch (entry->kind) {
            case CommandKind::kPicture:
            case CommandKind::kOverlay: plan.loads.push_back({LookAheadLoad::Kind::kPicture, file}); break;
            case CommandKind::kSound: plan.loads.push_back({LookAheadLoad::Kind::kSound, file}); break;
            case CommandKind::kScript: return file;
            case CommandKind::kNamed: break;
          }
        }
        at += 14;
      } else if (c[0] == '{') {
        at += 4;  // an annotation's markup
      } else {
        if (!Is(c, 0x0D, 0x0A) && !Is(c, 0x81, 0x9C) && !Is(c, 0x81, 0x9A) && !IsGlyphPicture(c[0], c[1])) {
          (IsSmallKana(c[0], c[1]) ? small : main).AddCell(c);
          ++characters;
        }
        ++at;
      }
    }
    return {};
  }
};

// The first cells of the script at `path` as loading would cut them, read
// without a trace (no handle, no log); none when it cannot be read so.
std::vector<ScriptCell> PeekScript(Engine& engine, const std::string& path) {
  std::vector<ScriptCell> cells;
  const auto bytes = engine.kit.files.PeekWholeFile(path);
  if (!bytes) return cells;
  cells.emplace_back();  // scripts start at cell 1
  for (size_t offset = 0; offset < bytes->size() && cells.size() <= static_cast<size_t>(kMostCells);) {
    offset = CutCell(*bytes, offset, cells.emplace_back());
  }
  return cells;
}

}  // namespace

LookAheadPlan PlanAhead(Engine& engine, int32_t cursor) {
  const EngineState& s = *engine.state;
  PlanBuilder builder{{}, {engine.kit.text.GetFont(s.MainTextFont), {}}, {engine.kit.text.GetFont(s.SmallKanaFont), {}}};
  // Two stretches: up to the next wait mark, which is needed soon, and the
  // one after it, which the reader's wait gives time for. The wait about to
  // begin, when the cursor is on its mark, does not count. A jump on the
  // way goes on in the script it names.
  const Cells script(s.ScriptBuffer);
  for (int32_t skipped = 0; skipped < kMostCells && IsWaitMark(CellAt(script, cursor)); ++skipped) ++cursor;
  const std::string next = builder.Walk(script, cursor);
  if (!next.empty()) {
    const std::vector<ScriptCell> nextCells = PeekScript(engine, next);
    builder.Walk(nextCells, 1);
  }
  for (FontCodes* codes : {&builder.main, &builder.small}) {
    if (codes->codes.empty()) continue;
    const Font& font = *codes->font;
    // The story's text is drawn in white, without an edge colour.
    builder.plan.glyphs.push_back({font.Face(), font.Spec(), font.Offers(), std::move(codes->codes), 0xFFFFFF, 0});
  }
  return std::move(builder.plan);
}

void LookAheadFrom(Engine& engine, int32_t cursor) {
  if (engine.kit.lookAhead.Enabled()) engine.kit.lookAhead.Plan(PlanAhead(engine, cursor));
}

}  // namespace tategaki
