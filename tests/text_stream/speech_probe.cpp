// Drives the speech listener as the engine does at one wait: the text is
// shown, the reader reads for a while, then moves on. For speech_test.py,
// which watches speech-dispatcher's log.
// usage: speech_probe TEXT READ_MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/speech/speech.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: speech_probe TEXT READ_MS\n", stderr);
    return 2;
  }
  tategaki::Speech speech([](const std::string& problem) { std::fprintf(stderr, "tategaki: %s\n", problem.c_str()); });
  const auto start = std::chrono::steady_clock::now();
  tategaki::ShownText shown;
  shown.text = argv[1];
  speech.TextShown(shown);
  const auto handOver = std::chrono::steady_clock::now() - start;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
  speech.TextPassed();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // How long handing the text over took the engine's thread; then the
  // reader's move on is done, and the speech stays open a while so that
  // its own cancel at the end is not mistaken for the move's.
  std::printf("shown in %lld us\nmoved on\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(handOver).count()));
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  return 0;
}
