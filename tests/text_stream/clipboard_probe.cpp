// Puts a text on the clipboard as tategaki-replay does (a thread and a
// display connection of its own) and holds it for a while, for
// clipboard_test.py to read back.
// usage: clipboard_probe TEXT HOLD_MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/clipboard/clipboard.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: clipboard_probe TEXT HOLD_MS\n", stderr);
    return 2;
  }
  auto clipboard = tategaki::MakeOwnClipboard(
      [](const std::string& problem) { std::fprintf(stderr, "tategaki: %s\n", problem.c_str()); });
  tategaki::ShownText shown;
  shown.text = argv[1];
  clipboard->TextShown(shown);
  std::puts("shown");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
  return 0;
}
