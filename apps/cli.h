// What every program answers to --help and --version, GNU style: the text on
// standard output and exit status 0. The help texts are also the source of
// the manual pages (help2man reads them at build time) and of the shell
// completion (which offers the options they name).
#pragma once

#include <string>

namespace tategaki {

// The version of tategaki, from project(VERSION) in CMakeLists.txt.
const char* Version();

// When `arg` is --help or --version, prints `usage` or the version lines of
// `program` and returns true; the program then exits with status 0.
bool AnswerHelpOrVersion(const std::string& arg, const char* program, const std::string& usage);

// A usage error: "PROGRAM: PROBLEM" and the hint to --help, on stderr.
void TellUsageError(const char* program, const std::string& problem);

}  // namespace tategaki
