#include "apps/cli.h"

#include <cstdio>

#include "platform/messages/messages.h"

namespace tategaki {

const char* Version() { return TATEGAKI_VERSION; }

bool AnswerHelpOrVersion(const std::string& arg, const char* program, const std::string& usage) {
  if (arg == "--help") {
    std::fputs(usage.c_str(), stdout);
    return true;
  }
  if (arg == "--version") {
    // "PROGRAM (PACKAGE) VERSION" as GNU programs print it, the package's
    // name left out where it is the program's own.
    if (std::string(program) == "tategaki") {
      std::printf("tategaki %s\n", Version());
    } else {
      std::printf("%s (tategaki) %s\n", program, Version());
    }
    return true;
  }
  return false;
}

void TellUsageError(const char* program, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n%s\n", program, problem.c_str(),
               Format(_("Try '%s --help' for more information."), program).c_str());
}

}  // namespace tategaki
