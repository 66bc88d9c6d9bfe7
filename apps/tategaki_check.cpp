// tategaki-check: checks a game's scripts and the files they name before
// the game ships, and can click the whole story through headless.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/cli.h"
#include "platform/messages/messages.h"
#include "tools/diagnostics.h"
#include "tools/game_check.h"
#include "tools/play_through.h"

namespace {

std::string Usage() {
  return _("Usage: tategaki-check [--json] [--play] GAME_DIR\n"
           "\n"
           "Reads the game in GAME_DIR as the engine would (loose files or archives,\n"
           "any letter case), follows every scene jump from data/000_0001.txt, and\n"
           "reports, one a line:\n"
           "  FILE:LINE:COLUMN: error|warning: message\n"
           "(lines and columns counted in characters), then a summary. Errors are\n"
           "what a reader would meet: a missing or unreadable picture, sound or\n"
           "script, text that is not Shift-JIS, an interface picture missing from\n"
           "data/system/. Warnings are what is likely a mistake: an unknown command,\n"
           "a command not in the form [NNNNNNNN.EEE], a music name that will not\n"
           "loop, line ends other than CR LF, text after the closing mark, a script\n"
           "no jump reaches. Nothing of the game is written.\n"
           "\n"
           "  --play   also play the game headless from the start with a click at\n"
           "           every wait, report every message the engine shows the reader\n"
           "           at its place in the script, and the time the story takes\n"
           "  --json   print one JSON object instead\n"
           "  --help   print this help and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0   no errors\n"
           "  1   errors\n"
           "  2   the check cannot run (no such directory, a usage error)\n");
}

std::string Minutes(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%04.1f", static_cast<long long>(ms / 60000), static_cast<double>(ms % 60000) / 1000.0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  tategaki::UseReadersLanguage();
  bool json = false, play = false;
  std::string game;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (tategaki::AnswerHelpOrVersion(arg == "-h" ? "--help" : arg, "tategaki-check", Usage())) {
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--play") {
      play = true;
    } else if (arg.starts_with("-") || !game.empty()) {
      tategaki::TellUsageError("tategaki-check", tategaki::Format(_("unexpected argument %s"), arg));
      return 2;
    } else {
      game = arg;
    }
  }
  struct stat info {};
  if (game.empty() || ::stat(game.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    tategaki::TellUsageError("tategaki-check", game.empty() ? std::string(_("no game directory given"))
                                                            : tategaki::Format(_("no such directory: %s"), game));
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  tategaki::GameCheck check = tategaki::CheckGame(game);
  std::string playFields, playLine;
  if (play) {
    const tategaki::PlayThrough through = tategaki::PlayGameThrough(game);
    check.diagnostics.insert(check.diagnostics.end(), through.diagnostics.begin(), through.diagnostics.end());
    tategaki::SortDiagnostics(check.diagnostics);
    playFields = ",\"playMs\":" + std::to_string(through.virtualMs) +
                 ",\"playReachedEnd\":" + (through.reachedEnd ? "true" : "false");
    playLine = tategaki::Format(through.reachedEnd ? _(", clicked through in %s of play")
                                                   : _(", clicked through in %s of play (no end reached)"),
                                Minutes(through.virtualMs));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const int errors = tategaki::CountOf(check.diagnostics, tategaki::Severity::kError);
  const int warnings = tategaki::CountOf(check.diagnostics, tategaki::Severity::kWarning);
  if (json) {
    std::fputs(tategaki::DiagnosticsJson(check.diagnostics, check.scripts, playFields).c_str(), stdout);
  } else {
    for (const auto& d : check.diagnostics) std::printf("%s\n", tategaki::FormatDiagnostic(d).c_str());
    // Three counts, each with its own plural: joined by a translated frame.
    const std::string errorCount = tategaki::Format(NP_("%d error", "%d errors", errors), errors);
    const std::string warningCount = tategaki::Format(NP_("%d warning", "%d warnings", warnings), warnings);
    const std::string scriptCount =
        tategaki::Format(NP_("%d script", "%d scripts", check.scripts), check.scripts);
    std::printf("%s\n", tategaki::Format(_("%s, %s in %s%s (%.2f s)"), errorCount, warningCount, scriptCount,
                                          playLine, seconds)
                            .c_str());
  }
  return errors > 0 ? 1 : 0;
}
