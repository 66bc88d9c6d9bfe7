// tategaki: plays the game in GAME_DIR in a window; without one, the game
// in the working directory, the last game played, or the demo novel.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/cli.h"
#include "apps/game_choice.h"
#include "apps/run_game.h"
#include "apps/text_outputs.h"
#include "platform/backend/startup_marks.h"
#include "platform/messages/messages.h"
#include "platform/sdl/error_box.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/window_memory.h"

namespace {

std::string Usage() {
  return std::string(_("Usage: tategaki [OPTION]... [GAME_DIR]\n"
                       "Plays the visual novel in GAME_DIR: its data/ directory or data.dxa\n"
                       "archive, starting with data/000_0001.txt. Without GAME_DIR, plays the game\n"
                       "in the working directory when there is one, else the last game played\n"
                       "(remembered in $XDG_CONFIG_HOME/tategaki/last-game.txt), else the demo.\n"
                       "\n"
                       "  --demo                play the demo novel that comes with tategaki\n"
                       "  --fullscreen          start in fullscreen\n"
                       "  --windowed            start in a window\n"
                       "  --window-scale N      a window of N times 800x600 (N from 1 to 8)\n"
                       "  --scale MODE          sharp (default: whole-pixel multiple, then smooth),\n"
                       "                        nearest, or smooth\n"
                       "  --save-dir DIR        keep config.txt, the saves and Log.txt in DIR\n"
                       "  --auto                start in auto mode (A toggles it)\n"
                       "  --profile             tell on stderr the start-up step by step, and how\n"
                       "                        long the window took to answer each click or key\n")) +
         tategaki::TextOutputHelp() +
         _("  --help                print this help and exit\n"
           "  --version             print the version and exit\n"
           "\n"
           "Alt+Enter or F11 toggles fullscreen. The window's size and fullscreen\n"
           "choice are remembered in $XDG_CONFIG_HOME/tategaki/window.txt.\n"
           "A: auto mode. Tab: skip what was read. F12: screenshot into the pictures\n"
           "folder. F1 (held): the keys. Their settings: $XDG_CONFIG_HOME/tategaki/settings.ini.\n"
           "Settings, saves and Log.txt are kept in GAME_DIR, as on Windows; when it\n"
           "cannot be written, in $XDG_DATA_HOME/tategaki/<game> (~/.local/share/...).\n"
           "Without a GPU the window is drawn without OpenGL; TATEGAKI_PRESENT=gl\n"
           "or TATEGAKI_PRESENT=software chooses.\n"
           "\n"
           "Exit status:\n"
           "  0   the reader quit the game\n"
           "  1   the game cannot be played (no game, no display), or the text socket\n"
           "      cannot listen on its port\n"
           "  2   a usage error\n");
}

// A start-up error: on stderr, and in a message box for a reader who
// started the game from a menu, without a terminal.
int StartupError(const std::string& message) {
  std::fprintf(stderr, "tategaki: %s\n", message.c_str());
  tategaki::ShowStartupErrorBox(message);
  return 1;
}

int UsageError(const std::string& problem) {
  tategaki::TellUsageError("tategaki", problem);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tategaki::MarkStartup("libraries, start of main");
  tategaki::UseReadersLanguage();
  using tategaki::ScaleMode;
  std::string gameDirectory, saveDirectory;
  bool haveDirectory = false, demo = false, autoOn = false;
  tategaki::WindowOptions options;
  tategaki::TextOutputOptions textOptions;
  options.memoryPath = tategaki::WindowMemoryPath();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (tategaki::AnswerHelpOrVersion(arg == "-h" ? "--help" : arg, "tategaki", Usage())) return 0;
    std::string textError;
    if (tategaki::ParseTextOutputOption(argc, argv, i, textOptions, textError)) {
      if (!textError.empty()) return UsageError(textError);
    } else if (arg == "--demo") {
      demo = true;
    } else if (arg == "--fullscreen" || arg == "--windowed") {
      options.fullscreen = arg == "--fullscreen";
    } else if (arg == "--window-scale") {
      if (!hasValue) return UsageError(_("--window-scale needs a number"));
      const std::string value = argv[++i];
      char* end = nullptr;
      const long scale = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || scale < 1 || scale > 8) return UsageError(_("--window-scale takes 1 to 8"));
      options.windowScale = static_cast<int>(scale);
    } else if (arg == "--scale") {
      if (!hasValue) return UsageError(_("--scale needs sharp, nearest or smooth"));
      const std::string value = argv[++i];
      if (value == "sharp") {
        options.scale = ScaleMode::kSharp;
      } else if (value == "nearest") {
        options.scale = ScaleMode::kNearest;
      } else if (value == "smooth") {
        options.scale = ScaleMode::kSmooth;
      } else {
        return UsageError(_("--scale takes sharp, nearest or smooth"));
      }
    } else if (arg == "--save-dir") {
      if (!hasValue) return UsageError(_("--save-dir needs a directory"));
      saveDirectory = argv[++i];
      if (saveDirectory.empty()) return UsageError(_("--save-dir needs a directory"));
    } else if (arg == "--auto") {
      autoOn = true;
    } else if (arg == "--profile") {
      options.profile = true;
      tategaki::TellStartupWhenShown();
    } else if (arg.starts_with("-") || haveDirectory) {
      return UsageError(tategaki::Format(_("unexpected argument %s"), arg));
    } else {
      gameDirectory = arg;
      haveDirectory = true;
    }
  }
  if (demo && haveDirectory) return UsageError(_("--demo takes no GAME_DIR"));
  if (const std::string problem = tategaki::TextOutputOptionsProblem(textOptions); !problem.empty()) {
    return UsageError(problem);
  }
  const tategaki::GameSetup setup = tategaki::EnterChosenGame(gameDirectory, demo, saveDirectory);
  if (!setup.error.empty()) return StartupError(setup.error);
  tategaki::MarkStartup("game found (archives opened, keys)");
  std::string error;
  auto backend = tategaki::SdlBackend::Create(options, error);
  if (!backend) return StartupError(error);
  tategaki::MarkStartup("window");
  // The game chosen is the working directory now.
  const tategaki::ReaderOptions reader = tategaki::ReaderOptionsFor(".", tategaki::ReaderSettingsPath(), autoOn);
  // Made after the window, so that the clipboard is the window's.
  auto textOutputs = tategaki::MakeTextOutputs(textOptions, tategaki::ClipboardHome::kWindowThread, error);
  if (!error.empty()) return StartupError(error);
  return tategaki::RunGame(*backend, setup.place, nullptr, {}, true, setup.checked, &reader, textOutputs.Listener(),
                           textOptions.ruby);
}
