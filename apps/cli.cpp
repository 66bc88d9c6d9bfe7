#include "apps/cli.h"

#include <cstdio>

namespace tategaki {

const char* Version() { return TATEGAKI_VERSION; }

bool AnswerHelpOrVersion(const std::string& arg, const char* program, const char* usage) {
  if (arg == "--help") {
    std::fputs(usage, stdout);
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

}  // namespace tategaki
