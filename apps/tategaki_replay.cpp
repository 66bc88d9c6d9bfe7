// tategaki-replay: runs a game headless with scripted input, for tests and
// script authors: frames and audio recorded, the engine's state printed.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/cli.h"
#include "apps/run_game.h"
#include "apps/run_report.h"
#include "apps/text_outputs.h"
#include "platform/messages/messages.h"
#include "platform/files/file_write.h"
#include "platform/backend/startup_marks.h"
#include "platform/headless/headless_backend.h"
#include "platform/kit/kit_memory.h"

namespace {

std::string Usage() {
  return std::string(_("Usage: tategaki-replay GAME_DIR --input TRACE [--quiet-ms N] [--shot MS:FILE.png]...\n"
                       "                       [--frames DIR [--from MS] [--to MS]] [--audio FILE.wav]\n"
                       "                       [--state] [--digests FILE] [--profile] [--look-ahead on|off] [--save-dir DIR]\n"
                       "                       [--memory] [--auto] [--settings FILE] [--reader off]\n"
                       "                       [--text-socket[=PORT] [--text-wait-clients N]] [--text-json]\n"
                       "                       [--text-ruby=MODE] [--text-clipboard] [--speak] [--text-stdout]\n"
                       "Runs the game in GAME_DIR on a virtual clock with the input of TRACE, as the\n"
                       "player would: config.txt, saves and Log.txt are read and written in GAME_DIR,\n"
                       "or, when it cannot be written, in $XDG_DATA_HOME/tategaki/<game>.\n"
                       "  --shot MS:FILE   the frame on display at MS milliseconds, as PNG\n"
                       "  --frames DIR     every presented frame as DIR/NNNNNN.png, with DIR/index.txt\n"
                       "                   (DIR is made when missing); --from/--to MS bound them\n"
                       "  --audio FILE     the mixed audio as WAV\n"
                       "  --state          print the engine's named state at the end\n"
                       "  --digests FILE   write each frame's time and digest, the audio's digest\n"
                       "                   and the state at the end, to compare with another run\n"
                       "  --profile        print the wall time the engine spent per frame, less the\n"
                       "                   mixing of the captured audio (a desktop's sound thread\n"
                       "                   does that), which is printed apart, and the start-up\n"
                       "                   step by step\n"
                       "  --memory         print what the engine holds at the first wait for the\n"
                       "                   reader, part by part, with the heap and resident size\n"
                       "  --look-ahead off  the engine loads and rasterises everything itself, on\n"
                       "                   its own thread (on, the default, prepares what comes\n"
                       "                   next on a second thread); the output is the same\n"
                       "  --save-dir DIR   keep config.txt, saves and Log.txt in DIR instead, and\n"
                       "                   the read marks that skipping (Tab) passes, which are\n"
                       "                   otherwise not kept: never the user's own\n"
                       "  --auto           start in auto mode (the trace's \"key A down\" toggles it)\n"
                       "  --settings FILE  tategaki's own settings (auto mode's timing, the\n"
                       "                   screenshot folder); without it the defaults, whatever\n"
                       "                   the user's settings.ini says, so a trace plays alike\n"
                       "                   for everyone\n"
                       "  --reader off     none of what tategaki adds to the original (auto mode,\n"
                       "                   skipping, screenshots, the key help, read marks)\n")) +
         tategaki::TextOutputHelp() +
         _("  --text-wait-clients N  start the game once N WebSocket clients are\n"
           "                        connected (at most 30 seconds later)\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0   the game ended normally (otherwise the game's own status)\n"
           "  1   an output cannot be written, a shot's time is never reached, or the\n"
           "      text socket cannot listen on its port\n"
           "  2   a usage error\n");
}

bool printState = false;
std::string finalState;

void KeepState(tategaki::Engine& engine) {
  finalState = tategaki::DescribeState(engine.s());
  if (printState) std::fputs(finalState.c_str(), stdout);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tategaki-replay: %s\n", message.c_str());
  return 2;
}

int UsageError(const std::string& problem) {
  tategaki::TellUsageError("tategaki-replay", problem);
  return 2;
}

// What a malformed option value gets told: which option, what it got, and
// how the value should look.
std::string Malformed(const std::string& option, const std::string& got, const std::string& form) {
  return got.empty() ? tategaki::Format(_("%s needs a value; it takes %s"), option, form)
                     : tategaki::Format(_("%s got \"%s\"; it takes %s"), option, got, form);
}

bool ParseInteger(const std::string& text, int64_t& value) {
  try {
    size_t used = 0;
    value = std::stoll(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  tategaki::MarkStartup("libraries, start of main");
  tategaki::UseReadersLanguage();
  tategaki::HeadlessOptions options;
  std::string gameDirectory, tracePath, saveDirectory, digestsPath;
  bool profile = false, memory = false;
  bool lookAhead = true;
  bool autoOn = false, readerOn = true;
  std::string settingsPath;
  tategaki::TextOutputOptions textOptions;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    int64_t number = 0;
    std::string textError;
    if (tategaki::AnswerHelpOrVersion(arg == "-h" ? "--help" : arg, "tategaki-replay", Usage())) {
      return 0;
    } else if (tategaki::ParseTextOutputOption(argc, argv, i, textOptions, textError)) {
      if (!textError.empty()) return Fail(textError);
    } else if (arg == "--text-wait-clients") {
      if (!value(text) || !ParseInteger(text, number) || number < 0 || number > 1000) {
        return Fail(Malformed(arg, text, _("a number of clients from 0 to 1000, as in --text-wait-clients 2")));
      }
      textOptions.waitForClients = static_cast<int>(number);
    } else if (arg == "--input") {
      if (!value(tracePath)) return Fail(_("--input needs a trace file"));
    } else if (arg == "--quiet-ms") {
      if (!value(text) || !ParseInteger(text, number) || number < 0) {
        return Fail(Malformed(arg, text, _("a whole number of milliseconds, as in --quiet-ms 2000")));
      }
      options.quietMs = number;
    } else if (arg == "--shot") {
      const size_t colon = value(text) ? text.find(':') : std::string::npos;
      if (colon == std::string::npos || colon + 1 == text.size() || !ParseInteger(text.substr(0, colon), number) ||
          number < 0) {
        return Fail(Malformed(arg, text, _("MS:FILE.png, a time in milliseconds and a file, as in --shot 1500:title.png")));
      }
      options.shots.push_back({number, text.substr(colon + 1)});
    } else if (arg == "--frames") {
      if (!value(options.framesDirectory)) return Fail(_("--frames needs a directory"));
    } else if (arg == "--from" || arg == "--to") {
      if (!value(text) || !ParseInteger(text, number) || number < 0) {
        return Fail(Malformed(arg, text, tategaki::Format(_("a whole number of milliseconds, as in %s 3000"), arg)));
      }
      (arg == "--from" ? options.framesFrom : options.framesTo) = number;
    } else if (arg == "--audio") {
      if (!value(options.audioFile)) return Fail(_("--audio needs a file"));
    } else if (arg == "--save-dir") {
      if (!value(saveDirectory)) return Fail(_("--save-dir needs a directory"));
    } else if (arg == "--digests") {
      if (!value(digestsPath)) return Fail(_("--digests needs a file"));
      options.digestFrames = true;
    } else if (arg == "--state") {
      printState = true;
    } else if (arg == "--look-ahead") {
      std::string choice;
      if (!value(choice) || (choice != "on" && choice != "off")) return Fail(Malformed(arg, choice, _("on or off")));
      lookAhead = choice == "on";
    } else if (arg == "--auto") {
      autoOn = true;
    } else if (arg == "--settings") {
      if (!value(settingsPath)) return Fail(_("--settings needs a file"));
    } else if (arg == "--reader") {
      std::string choice;
      if (!value(choice) || (choice != "on" && choice != "off")) return Fail(Malformed(arg, choice, _("on or off")));
      readerOn = choice == "on";
    } else if (arg == "--memory") {
      memory = true;
    } else if (arg == "--profile") {
      profile = options.profile = options.readerTakesTime = true;
    } else if (!arg.starts_with("-") && gameDirectory.empty()) {
      gameDirectory = arg;
    } else {
      return UsageError(tategaki::Format(_("unknown argument %s"), arg));
    }
  }
  if (gameDirectory.empty() || tracePath.empty()) return UsageError(_("GAME_DIR and --input are needed"));
  if (textOptions.waitForClients > 0 && textOptions.socketPort == 0) {
    return Fail(_("--text-wait-clients waits for clients of --text-socket, which is not given"));
  }
  if (const std::string problem = tategaki::TextOutputOptionsProblem(textOptions); !problem.empty()) return Fail(problem);
  std::ifstream trace(tracePath, std::ios::binary);
  if (!trace) return Fail(tategaki::Format(_("cannot read %s"), tracePath));
  std::stringstream traceText;
  traceText << trace.rdbuf();
  try {
    options.events = tategaki::ParseInputTrace(traceText.str());
  } catch (const tategaki::TraceError& error) {
    return Fail(error.what());
  }
  // Output paths are taken from where the runner was started.
  char* here = ::getcwd(nullptr, 0);
  const std::string start = here ? here : ".";
  std::free(here);
  auto absolute = [&start](std::string& path) {
    if (!path.empty() && path[0] != '/') path = start + "/" + path;
  };
  for (auto& shot : options.shots) absolute(shot.path);
  absolute(options.framesDirectory);
  absolute(options.audioFile);
  absolute(digestsPath);
  if (!options.framesDirectory.empty() && !tategaki::MakeDirectories(options.framesDirectory)) {
    const int error = errno;
    return Fail(tategaki::Format(_("cannot create the --frames directory %s: %s"), options.framesDirectory, std::strerror(error)));
  }
  absolute(settingsPath);
  const tategaki::GameSetup setup = tategaki::EnterGame(gameDirectory, saveDirectory);
  if (!setup.error.empty()) return Fail(setup.error);
  tategaki::MarkStartup("game found (archives opened, keys)");
  // The game is the working directory now.
  tategaki::ReaderOptions reader = tategaki::ReaderOptionsFor(".", settingsPath, autoOn);
  // A trace plays alike for everyone: the user's own read marks are neither
  // read nor changed. A run keeps its marks in the save place it is given.
  reader.readMarksPath = saveDirectory.empty() ? "" : setup.place.PathFor("read-marks.txt");

  if (profile) {
    // As on a machine where the engine has a core to itself: its thread on
    // the first CPU this run may use, the kit's helper threads (made before
    // start-up) on the others.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2) {
      int first = 0;
      while (!CPU_ISSET(first, &allowed)) ++first;
      CPU_CLR(first, &allowed);
      if (pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed) == 0) options.engineCpu = first;
    }
  }
  std::string textError;
  auto textOutputs = tategaki::MakeTextOutputs(textOptions, tategaki::ClipboardHome::kOwnThread, textError);
  if (!textError.empty()) {
    std::fprintf(stderr, "tategaki-replay: %s\n", textError.c_str());
    return 1;
  }
  if (!tategaki::WaitForTextClients(textOutputs, textOptions)) return 1;
  int status;
  std::string profileText, memoryText;
  tategaki::Engine* running = nullptr;
  if (memory) {
    options.atFirstReaderWait = [&running, &memoryText] {
      if (running != nullptr) memoryText = tategaki::KitMemoryReport(running->kit);
    };
  }
  {
    tategaki::HeadlessBackend backend(options);
    status = tategaki::RunGame(backend, setup.place, KeepState, {}, lookAhead, setup.checked,
                               readerOn ? &reader : nullptr, textOutputs.Listener(), textOptions.ruby,
                               [&running](tategaki::Engine& engine) { running = &engine; });
    backend.Finish();
    if (!digestsPath.empty()) {
      const std::string report = tategaki::RunReport(backend, finalState);
      if (!tategaki::WriteFileReplacing(digestsPath, std::vector<uint8_t>(report.begin(), report.end()))) {
        std::fprintf(stderr, "tategaki-replay: %s\n", tategaki::Format(_("cannot write %s"), digestsPath).c_str());
        status = 1;
      }
    }
    // An output asked for and not written fails the run, whatever the game did.
    for (const std::string& error : backend.OutputErrors()) std::fprintf(stderr, "tategaki-replay: %s\n", error.c_str());
    if (!backend.OutputErrors().empty()) status = 1;
    if (profile) profileText = tategaki::ProfileReport(backend, lookAhead) + tategaki::StartupReport();
  }
  if (profile) std::fputs(profileText.c_str(), stdout);
  if (memory) std::fputs(memoryText.empty() ? "memory: the game never waited for the reader\n" : memoryText.c_str(), stdout);
  return status;
}
