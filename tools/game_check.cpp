/*
 * Checks a game by following its story from the first script. Run reports on archives and
 * interface pictures, then works through a queue: CheckScript examines one script's commands and
 * returns the scripts it jumps to, and those not yet reached join the queue. Once the queue is
 * empty, the scripts left over in "data/" can be named as unreachable. Findings gather in one
 * result, which is sorted at the end, and decoding results are remembered by path because many
 * commands may name the same file.
 */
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
#include "platform/messages/messages.h"
#include "platform/sound/sound_decode.h"
#include "tools/game_files.h"
#include "tools/script_scan.h"

namespace tategaki {
namespace {

constexpr const char* kFirstScript = "data/000_0001.txt";

// Names from scripts and file lists are Shift-JIS while messages are UTF-8, so a name is converted
// here, on its way into a message, and stays unconverted for lookups and comparisons.
std::string Quoted(std::string_view text) { return "\"" + Cp932ToUtf8(text) + "\""; }

// The nearest of `choices` to `word`, when it is near enough to be a typo.
std::string Nearest(std::string_view word, const std::vector<std::string>& choices) {
  std::string best;
  // Starts one above the largest distance allowed, so the strict comparison below accepts that
  // distance itself. A word of 3 bytes allows 2 edits, one of 12 allows 4. Of equally near choices
  // the first is kept, and "" means that none was near enough.
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& choice : choices) {
    const size_t distance = NameDistance(word, choice);
    if (distance < bestDistance) best = choice, bestDistance = distance;
  }
  return best;
}

std::string FileExtensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory, so "a.b/c" has no extension. Otherwise the
  // result includes its dot and is folded to capitals, the form KindOf and Run compare with.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return FoldAscii(path.substr(dot));
}

// What a file may be meant for: the engine reads pictures and sounds by
// their content, so a picture of one extension stands in for another, and
// a sound likewise; a script is a script.
int KindOf(const std::string& extension) {
  for (const char* picture : {".JPG", ".JPEG", ".PNG", ".BMP", ".TGA", ".DDS", ".TIF", ".TIFF"}) {
    if (extension == picture) return 1;
  }
  for (const char* sound : {".WAV", ".MP3", ".MP2", ".OGG"}) {
    if (extension == sound) return 2;
  }
  // Kind 0 is an extension outside these lists; NearestFile lets such a file match its own
  // extension and no other.
  return extension == ".TXT" ? 3 : 0;
}

// The file name without its directory and extension.
std::string StemOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The extension is cut off by its length, which relies on folding to keep the number of bytes.
  return name.substr(0, name.size() - FileExtensionOf(path).size());
}

// The file of `present` nearest to `wanted`, or "": one of the same kind in
// any extension, whose name (letter case ignored) is at most a quarter of
// its characters away, at least one. The same name in another extension is
// nearer than a name one character away in the same one: "BGM_asa1.wav"
// before "BGM_asa3.mp3" for "BGM_asa1.mp3".
std::string NearestFile(const std::string& wanted, const std::vector<std::string>& present) {
  const std::string stem = StemOf(wanted), extension = FileExtensionOf(wanted);
  const size_t limit = std::max<size_t>(1, stem.size() / 4);
  std::string best;
  // One more than the worst score a file within the limit can have. The stem "BGM_asa1" has 8
  // bytes, so the limit is 2, the worst score 2 * 2 + 1 = 5 and the start 6.
  size_t bestScore = 2 * limit + 2;
  for (const std::string& other : present) {
    const std::string otherExtension = FileExtensionOf(other);
    const bool sameExtension = otherExtension == extension;
    if (!sameExtension && (KindOf(extension) == 0 || KindOf(otherExtension) != KindOf(extension))) continue;
    const size_t distance = NameDistance(stem, StemOf(other));
    if (distance > limit) continue;
    // Doubling the distance leaves room for the extension to break ties. For "BGM_asa1.mp3",
    // "BGM_asa1.wav" scores 0 + 1 = 1 and "BGM_asa3.mp3" scores 2 + 0 = 2, so the first wins.
    const size_t score = 2 * distance + (sameExtension ? 0 : 1);
    if (score < bestScore && FoldCase(other) != FoldCase(wanted)) best = other, bestScore = score;
  }
  return best;
}

// Keeps the final slash, as GameFiles::In needs it. Without a slash, npos + 1 wraps round to 0 and
// the result is "".
std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// What each interface picture is for, as the reader would miss it.
struct PicturePurpose {
  const char* path;
  const char* purpose;
};
// The texts are stored untranslated and go through _ in PurposeOf, when a message is made.
constexpr PicturePurpose kPicturePurposes[] = {
    {pictures::kHistoryBack, N_("the backlog's background with its buttons")},
    {pictures::kFadeMask, N_("the mask strip of the \"jp1\" picture transition")},
    {pictures::kFillBlack, N_("the black strip of \"fill_blk\" and the curtain of \"curtain1\"")},
    {pictures::kMenuSpeed, N_("the system menu's marker on the chosen text speed and \xE2\x96\xB2 setting")},
    {pictures::kFrame, N_("the frame laid over every scene")},
    {pictures::kMenuStrip, N_("the system menu, with its buttons")},
    {pictures::kTextBack, N_("the text window's strip behind each character")},
    {pictures::kTextBackTop, N_("the text window's strip in the top row")},
    {pictures::kTextBackBottom, N_("the text window's strip under the last character before a line break")},
    {pictures::kTextBackBottom2, N_("the text window's strip in the row at y 534")},
    {pictures::kKakko1, N_("the vertical glyph picture of \xE3\x80\x8C")},
    {pictures::kKakko2, N_("the vertical glyph picture of \xE3\x80\x8D")},
    {pictures::kKakko3, N_("the vertical glyph picture of \xE3\x80\x8E")},
    {pictures::kKakko4, N_("the vertical glyph picture of \xE3\x80\x8F")},
    {pictures::kKakko5, N_("the vertical glyph picture of \xEF\xBC\x88")},
    {pictures::kKakko6, N_("the vertical glyph picture of \xEF\xBC\x89")},
    {pictures::kChoOn, N_("the vertical glyph picture of \xE3\x83\xBC")},
    {pictures::kChoNyo, N_("the vertical glyph picture of \xEF\xBD\x9E")},
    {pictures::kDash, N_("the vertical glyph picture of \xE2\x80\x95")},
    {pictures::kDash2, N_("the vertical glyph picture of a \xE2\x80\x95 after another")},
    {pictures::kReader, N_("the vertical glyph picture of \xE2\x80\xA6")},
    {pictures::kYesNoDialog, N_("the yes/no question before quitting or returning to the title")},
    {pictures::kLoadMenu, N_("the load screen's background with its slots and back button")},
    {pictures::kSaveMenu, N_("the save screen's background with its slots and back button")},
};
// Stops the build when a picture is added to kAll without a purpose here. It compares the counts
// alone, so each path must still be matched by hand; one without an entry gets PurposeOf's general
// text.
static_assert(std::size(kPicturePurposes) == pictures::kAll.size());

std::string PurposeOf(const char* path) {
  for (const PicturePurpose& picture : kPicturePurposes) {
    // The string_view makes this a comparison of characters; two plain pointers would be compared
    // by address.
    if (std::string_view(picture.path) == path) return _(picture.purpose);
  }
  return _("one of the engine's screens");
}

// Holds the state of one check. Run moves the result out at its end, so a Checker serves for a
// single run.
class Checker {
 public:
  explicit Checker(const std::string& gameDirectory) : files_(log_, gameDirectory), game_(files_, gameDirectory) {}

  GameCheck Run() {
    for (const GameFiles::LooseCopiesIgnored& archive : game_.Ignored()) {
      Report({archive.archive, 0, 0, Severity::kNote,
              Format(NP_("%s stands for %s: the engine reads every file under %s from it, so the %d loose file "
                         "there is ignored and a file the archive lacks is missing; findings name the copy read, "
                         "as \"%s:NAME\"",
                         "%s stands for %s: the engine reads every file under %s from it, so the %d loose files "
                         "there are ignored and a file the archive lacks is missing; findings name the copy read, "
                         "as \"%s:NAME\"",
                         static_cast<unsigned long>(archive.files)),
                     archive.archive, archive.directory, archive.directory, archive.files, archive.archive)});
    }
    CheckInterfacePictures();
    // The check goes on after this error. The path is still queued, and if it cannot be read
    // CheckScript returns no jumps and counts nothing, so the loop ends at once.
    if (!game_.Exists(kFirstScript)) {
      Report({kFirstScript, 0, 0, Severity::kError,
              _("the first script is missing: the game cannot start") + RenameHint(kFirstScript)});
    }
    std::deque<std::string> pending{kFirstScript};
    // Paths are entered when they are queued, with letter case folded. Scripts that jump to
    // themselves, to each other or to one target under different spellings are therefore checked
    // once, and the loop ends.
    std::set<std::string> reached{FoldCase(kFirstScript)};
    while (!pending.empty()) {
      const std::string path = pending.front();
      pending.pop_front();
      for (const std::string& next : CheckScript(path)) {
        if (reached.insert(FoldCase(next)).second) pending.push_back(next);
      }
    }
    // Has to follow the loop, since `reached` is complete only then. In lists files directly in
    // "data/", so scripts in deeper directories are not looked at here.
    for (const std::string& path : game_.In("data/")) {
      if (FileExtensionOf(path) == ".TXT" && !reached.contains(FoldCase(path))) {
        Report({game_.Shown(path), 0, 0, Severity::kWarning, _("no scene jump reaches this script")});
      }
    }
    result_.scripts = scripts_;
    // Findings arrive in the order of the checks: archives, pictures, scripts as they were queued,
    // then unreached scripts. Sorting brings those of one file together.
    SortDiagnostics(result_.diagnostics);
    return std::move(result_);
  }

 private:
  void Report(Diagnostic diagnostic) { result_.diagnostics.push_back(std::move(diagnostic)); }

  void CheckInterfacePictures() {
    for (const char* path : pictures::kAll) {
      if (!game_.Exists(path)) {
        Report({path, 0, 0, Severity::kError,
                Format(_("interface picture missing: it is %s, and nothing is drawn in its place"), PurposeOf(path)) +
                    RenameHint(path)});
      } else if (const std::string why = PictureFault(path); !why.empty()) {
        Report({game_.Shown(path), 0, 0, Severity::kError, Format(_("interface picture cannot be shown: %s"), why)});
      }
    }
  }

  // "" when the picture decodes; otherwise why not. Asked once per file.
  std::string PictureFault(const std::string& path) {
    // The entry is made before the answer is known and filled in at the end, so one lookup serves
    // both. A later call finds it present and returns the stored text, "" included, without
    // reading the file again.
    auto [known, inserted] = faults_.try_emplace(FoldCase(path));
    if (!inserted) return known->second;
    const auto bytes = files_.ReadWholeFile(path);
    std::string why;
    if (!bytes) {
      why = _("it cannot be read");
    } else if (!DecodePicture(*bytes, &why)) {
      // A decoder may fail without giving a reason. The general text keeps "" free to mean that
      // the picture decodes.
      if (why.empty()) why = _("no picture format reads it");
    }
    return known->second = why;
  }

  std::string SoundFault(const std::string& path) {
    // Uses the same map as PictureFault, so the first answer for a path stands whichever of the
    // two was asked. Callers choose between them by the command's kind.
    auto [known, inserted] = faults_.try_emplace(FoldCase(path));
    if (!inserted) return known->second;
    auto bytes = files_.ReadWholeFile(path);
    std::string why;
    if (!bytes) {
      why = _("it cannot be read");
    } else if (!OpenSoundDecoder(std::move(*bytes), &why)) {
      // As with pictures, a failure must leave some text, because an empty answer counts as
      // playable.
      if (why.empty()) why = _("no sound format reads it");
    }
    return known->second = why;
  }

  // The scripts this one jumps to.
  std::vector<std::string> CheckScript(const std::string& path) {
    const auto bytes = files_.ReadWholeFile(path);
    // A script that cannot be read is not counted and adds no jumps. For a jump target,
    // CheckScript has already reported a missing file at the command that names it.
    if (!bytes) return {};
    ++scripts_;
    const std::string shown = game_.Shown(path);
    const ScriptScan scan = ScanScript(*bytes);
    // Each finding is copied because the scan is const. ScanScript is given bytes without a path,
    // so the file is filled in here.
    for (Diagnostic finding : scan.findings) {
      finding.file = shown;
      Report(std::move(finding));
    }
    std::vector<std::string> jumps;
    for (const CommandToken& token : scan.commands) {
      auto report = [&](Severity severity, const std::string& message) {
        Report({shown, token.place.line, token.place.column, severity, message});
      };
      // A command out of the fixed form is reported as text the reader loses, and the checks of
      // extension, name and file below are skipped for it.
      if (!token.fixedForm) {
        std::string swallowed;
        if (token.swallowedCommand) {
          swallowed = Format(_(" (the command at %d:%d among them does not run either)"),
                             token.swallowedCommand->line, token.swallowedCommand->column);
        }
        report(Severity::kWarning,
               Format(_("\"[\" starts a command: the engine reads the 14 characters \"%s\" as one, by position, and "
                        "the \"[\" swallows the 13 after it, so they never show%s; a command is \"[\", 8 characters, "
                        "\".\", 3 characters and \"]\", and a \"[\" meant as text is written as the full-width "
                        "\"\xEF\xBC\xBB\""),
                      token.written, swallowed));
        continue;
      }
      // The table entry found here decides everything that follows: whether a file is needed,
      // which extension it has and how it is tested.
      const auto entry = std::find_if(kCommandExtensions.begin(), kCommandExtensions.end(),
                                      [&](const CommandExtension& e) { return e.extension == token.extension; });
      if (entry == kCommandExtensions.end()) {
        std::vector<std::string> known;
        for (const auto& e : kCommandExtensions) known.emplace_back(e.extension);
        report(Severity::kWarning, Format(_("unknown command extension %s: the engine does nothing with it"),
                                          Quoted(token.extension)) +
                                       Hint(Nearest(token.extension, known)));
        continue;
      }
      // A named command has no file of its own: its name is looked up in the list of known names,
      // and the file checks below are skipped either way.
      if (entry->kind == CommandKind::kNamed) {
        const bool known = std::find(kNamedCommands.begin(), kNamedCommands.end(), token.name) != kNamedCommands.end();
        if (!known) {
          std::vector<std::string> names(kNamedCommands.begin(), kNamedCommands.end());
          report(Severity::kWarning,
                 Format(_("unknown command %s: the engine does nothing with it"), Quoted(token.name)) +
                     Hint(Nearest(token.name, names)));
        }
        continue;
      }
      // The file's extension comes from the table, not from the script, since the two may differ.
      const std::string file = "data/" + token.name + "." + std::string(entry->fileExtension);
      // Comes before the test for the file, so a wrong prefix is reported even when the file is
      // missing too.
      if (entry->kind == CommandKind::kSound) CheckMusicPrefix(token, *entry, report);
      if (!game_.Exists(file)) {
        report(Severity::kError,
               Format(_("no file %s%s"), Quoted(file), MissingEffect(*entry)) +
                   Hint(NearestFile(file, game_.In("data/"))));
        // A missing file is neither decoded nor followed as a jump, which leaves one error for it
        // at this command.
        continue;
      }
      if (entry->kind == CommandKind::kScript) {
        // The same target may be added several times; Run drops those it has already reached.
        jumps.push_back(file);
      } else if (entry->kind == CommandKind::kSound) {
        if (const std::string why = SoundFault(file); !why.empty()) {
          report(Severity::kError, Format(_("%s cannot be played: %s"), Quoted(file), why));
        }
      } else if (const std::string why = PictureFault(file); !why.empty()) {
        // Kinds other than named, script and sound are tested as pictures. A broken file is
        // decoded once but reported at each command that names it.
        report(Severity::kError, Format(_("%s cannot be shown: %s"), Quoted(file), why));
      }
    }
    return jumps;
  }

  template <typename Report>
  static void CheckMusicPrefix(const CommandToken& token, const CommandExtension& entry, Report report) {
    // A name shorter than four bytes gives a shorter prefix, which cannot equal "BGM_" and so
    // draws no warning.
    const std::string prefix = token.name.substr(0, 4);
    // For "bgm_asa1" `exact` is false and `anyCase` true. A command that tests the prefix then
    // warns about the letter case; one that does not test it warns for "BGM_asa1" just as for
    // "bgm_asa1".
    const bool exact = prefix == kMusicPrefix, anyCase = FoldAscii(prefix) == kMusicPrefix;
    if (entry.testsBgmPrefix && anyCase && !exact) {
      report(Severity::kWarning, Format(_("%s is not \"BGM_\" (letter case counts): this plays once as a sound "
                                          "effect, not as looping music"),
                                        Quoted(prefix)));
    } else if (!entry.testsBgmPrefix && anyCase) {
      report(Severity::kWarning, Format(_("%s plays every sound once as an effect in the background, \"BGM_\" or "
                                          "not; music is started by wav, wa2, mp3 or mp2"),
                                        Quoted(token.extension)));
    }
  }

  // The text is appended to "no file ..." and tells what the player will notice, which depends on
  // the command's kind and, for pictures, on its extension.
  static std::string MissingEffect(const CommandExtension& entry) {
    if (entry.kind == CommandKind::kScript) return _(": the jump shows \"ファイルオープン失敗\" and the story stays");
    if (entry.kind == CommandKind::kSound) return _(": the reader sees \"ファイルがありません\" and hears nothing");
    if (entry.extension == "jp1" || entry.extension == "jp2" || entry.extension == "jp4") {
      return _(": the reader sees \"ファイルがありません\" and must press a key");
    }
    return _(": the engine skips the command without a word");
  }

  // Takes "" from Nearest or NearestFile as no suggestion and returns "", so callers can append
  // the result without a test.
  static std::string Hint(const std::string& nearest) {
    return nearest.empty() ? "" : Format(_(" (did you mean %s?)"), Quoted(nearest));
  }

  // For a file whose name the engine fixes: the near name that is there,
  // unless the engine opens that one for something else ("z_ch_kakko02.png"
  // is no misspelt "z_ch_kakko01.png").
  std::string RenameHint(const std::string& path) {
    // A copy of the list, from which the engine's own pictures are struck before the search.
    // Striking them afterwards could lose a good second choice behind a nearer picture that is
    // ruled out.
    std::vector<std::string> present = game_.In(DirectoryOf(path));
    std::erase_if(present, [](const std::string& other) {
      return std::any_of(pictures::kAll.begin(), pictures::kAll.end(),
                         [&](const char* own) { return FoldCase(own) == FoldCase(other); });
    });
    const std::string nearest = NearestFile(path, present);
    if (nearest.empty()) return "";
    return Format(_(" (%s is there: the engine opens %s)"), Quoted(nearest), Quoted(path));
  }

  // The order of these members matters: they are built in the order declared, files_ takes log_,
  // and game_ takes files_ and opens files while it is built.
  KitLog log_;
  FileReader files_;
  GameFiles game_;
  // Folded path to the reason the file cannot be decoded, "" when it can.
  std::map<std::string, std::string> faults_;
  GameCheck result_;
  int scripts_ = 0;
};

}  // namespace

// Edit distance by insertion, deletion and replacement, kept in one row in place of a full table.
// It counts bytes, so replacing one two-byte Shift-JIS character can cost 2.
size_t NameDistance(std::string_view a, std::string_view b) {
  const std::string x = FoldAscii(a), y = FoldAscii(b);
  std::vector<size_t> row(y.size() + 1);
  // Before any character of `x` is read, reaching the first j characters of `y` takes j
  // insertions.
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      // The old value is saved before it is overwritten, as the next column needs it as its
      // diagonal. For "ab" and "ac" the row goes from 0 1 2 to 1 0 1 and then 2 1 1, so the
      // distance is 1.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

GameCheck CheckGame(const std::string& gameDirectory) { return Checker(gameDirectory).Run(); }

}  // namespace tategaki
