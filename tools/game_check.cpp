#include "tools/game_check.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "commands/command_table.h"
#include "engine/interface_pictures.h"
#include "platform/draw/picture_decode.h"
#include "platform/files/cp932.h"
#include "platform/files/path_lookup.h"
#include "platform/sound/sound_decode.h"
#include "tools/game_files.h"
#include "tools/script_scan.h"

namespace tategaki {
namespace {

constexpr const char* kFirstScript = "data/000_0001.txt";

std::string Quoted(std::string_view text) { return "\"" + Cp932ToUtf8(text) + "\""; }

// The nearest of `choices` to `word`, when it is near enough to be a typo.
std::string Nearest(std::string_view word, const std::vector<std::string>& choices) {
  std::string best;
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& choice : choices) {
    const size_t distance = NameDistance(word, choice);
    if (distance < bestDistance) best = choice, bestDistance = distance;
  }
  return best;
}

std::string FileExtensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? "" : FoldAscii(path.substr(dot));
}

class Checker {
 public:
  explicit Checker(const std::string& gameDirectory) : files_(log_, gameDirectory), game_(files_, gameDirectory) {}

  GameCheck Run() {
    CheckInterfacePictures();
    if (!game_.Exists(kFirstScript)) {
      Report({kFirstScript, 0, 0, Severity::kError, "the first script is missing: the game cannot start"});
    }
    std::deque<std::string> pending{kFirstScript};
    std::set<std::string> reached{FoldCase(kFirstScript)};
    while (!pending.empty()) {
      const std::string path = pending.front();
      pending.pop_front();
      for (const std::string& next : CheckScript(path)) {
        if (reached.insert(FoldCase(next)).second) pending.push_back(next);
      }
    }
    for (const std::string& path : game_.In("data/")) {
      if (FileExtensionOf(path) == ".TXT" && !reached.contains(FoldCase(path))) {
        Report({game_.Shown(path), 0, 0, Severity::kWarning, "no scene jump reaches this script"});
      }
    }
    result_.scripts = scripts_;
    return std::move(result_);
  }

 private:
  void Report(Diagnostic diagnostic) { result_.diagnostics.push_back(std::move(diagnostic)); }

  void CheckInterfacePictures() {
    for (const char* path : pictures::kAll) {
      if (!game_.Exists(path)) {
        Report({path, 0, 0, Severity::kError, "interface picture missing: the engine needs it to show its screens"});
      } else if (const std::string why = PictureFault(path); !why.empty()) {
        Report({game_.Shown(path), 0, 0, Severity::kError, "interface picture cannot be shown: " + why});
      }
    }
  }

  // "" when the picture decodes; otherwise why not. Asked once per file.
  std::string PictureFault(const std::string& path) {
    auto [known, inserted] = faults_.try_emplace(FoldCase(path));
    if (!inserted) return known->second;
    const auto bytes = files_.ReadWholeFile(path);
    std::string why;
    if (!bytes) {
      why = "it cannot be read";
    } else if (!DecodePicture(*bytes, &why)) {
      if (why.empty()) why = "no picture format reads it";
    }
    return known->second = why;
  }

  std::string SoundFault(const std::string& path) {
    auto [known, inserted] = faults_.try_emplace(FoldCase(path));
    if (!inserted) return known->second;
    auto bytes = files_.ReadWholeFile(path);
    std::string why;
    if (!bytes) {
      why = "it cannot be read";
    } else if (!OpenSoundDecoder(std::move(*bytes), &why)) {
      if (why.empty()) why = "no sound format reads it";
    }
    return known->second = why;
  }

  // The scripts this one jumps to.
  std::vector<std::string> CheckScript(const std::string& path) {
    const auto bytes = files_.ReadWholeFile(path);
    if (!bytes) return {};
    ++scripts_;
    const std::string shown = game_.Shown(path);
    const ScriptScan scan = ScanScript(*bytes);
    for (Diagnostic finding : scan.findings) {
      finding.file = shown;
      Report(std::move(finding));
    }
    std::vector<std::string> jumps;
    for (const CommandToken& token : scan.commands) {
      auto report = [&](Severity severity, const std::string& message) {
        Report({shown, token.place.line, token.place.column, severity, message});
      };
      if (!token.fixedForm) {
        report(Severity::kWarning,
               "\"" + token.written + "\" is not in the command form [NNNNNNNN.EEE]: the engine reads the 14 "
               "characters from \"[\" by position, here the name " + Quoted(token.name) + " and the extension " +
               Quoted(token.extension));
        continue;
      }
      const auto entry = std::find_if(kCommandExtensions.begin(), kCommandExtensions.end(),
                                      [&](const CommandExtension& e) { return e.extension == token.extension; });
      if (entry == kCommandExtensions.end()) {
        std::vector<std::string> known;
        for (const auto& e : kCommandExtensions) known.emplace_back(e.extension);
        report(Severity::kWarning, "unknown command extension " + Quoted(token.extension) +
                                       ": the engine does nothing with it" + Hint(Nearest(token.extension, known)));
        continue;
      }
      if (entry->kind == CommandKind::kNamed) {
        const bool known = std::find(kNamedCommands.begin(), kNamedCommands.end(), token.name) != kNamedCommands.end();
        if (!known) {
          std::vector<std::string> names(kNamedCommands.begin(), kNamedCommands.end());
          report(Severity::kWarning, "unknown command " + Quoted(token.name) +
                                         ": the engine does nothing with it" + Hint(Nearest(token.name, names)));
        }
        continue;
      }
      const std::string file = "data/" + token.name + "." + std::string(entry->fileExtension);
      if (entry->kind == CommandKind::kSound) CheckMusicPrefix(token, *entry, report);
      if (!game_.Exists(file)) {
        std::vector<std::string> nearby;
        for (const std::string& other : game_.In("data/")) {
          if (FileExtensionOf(other) == FileExtensionOf(file)) nearby.push_back(other);
        }
        report(Severity::kError, "no file " + Quoted(file) + MissingEffect(*entry) + Hint(Nearest(file, nearby)));
        continue;
      }
      if (entry->kind == CommandKind::kScript) {
        jumps.push_back(file);
      } else if (entry->kind == CommandKind::kSound) {
        if (const std::string why = SoundFault(file); !why.empty()) {
          report(Severity::kError, Quoted(file) + " cannot be played: " + why);
        }
      } else if (const std::string why = PictureFault(file); !why.empty()) {
        report(Severity::kError, Quoted(file) + " cannot be shown: " + why);
      }
    }
    return jumps;
  }

  template <typename Report>
  static void CheckMusicPrefix(const CommandToken& token, const CommandExtension& entry, Report report) {
    const std::string prefix = token.name.substr(0, 4);
    const bool exact = prefix == kMusicPrefix, anyCase = FoldAscii(prefix) == kMusicPrefix;
    if (entry.testsBgmPrefix && anyCase && !exact) {
      report(Severity::kWarning, Quoted(prefix) + " is not \"BGM_\" (letter case counts): this plays once as a sound "
                                                  "effect, not as looping music");
    } else if (!entry.testsBgmPrefix && anyCase) {
      report(Severity::kWarning, Quoted(token.extension) + " plays every sound once as an effect in the background, "
                                                           "\"BGM_\" or not; music is started by wav, wa2, mp3 or mp2");
    }
  }

  static std::string MissingEffect(const CommandExtension& entry) {
    if (entry.kind == CommandKind::kScript) return ": the jump shows \"ファイルオープン失敗\" and the story stays";
    if (entry.kind == CommandKind::kSound) return ": the reader sees \"ファイルがありません\" and hears nothing";
    if (entry.extension == "jp1" || entry.extension == "jp2" || entry.extension == "jp4") {
      return ": the reader sees \"ファイルがありません\" and must press a key";
    }
    return ": the engine skips the command without a word";
  }

  static std::string Hint(const std::string& nearest) {
    return nearest.empty() ? "" : " (did you mean " + Quoted(nearest) + "?)";
  }

  KitLog log_;
  FileReader files_;
  GameFiles game_;
  std::map<std::string, std::string> faults_;
  GameCheck result_;
  int scripts_ = 0;
};

}  // namespace

size_t NameDistance(std::string_view a, std::string_view b) {
  const std::string x = FoldAscii(a), y = FoldAscii(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

GameCheck CheckGame(const std::string& gameDirectory) { return Checker(gameDirectory).Run(); }

}  // namespace tategaki
