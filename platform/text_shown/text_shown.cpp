/*
 * Passes each shown text to the listeners, and can write it to standard output as plain text or
 * JSON. The fan-out owns its listeners, calls them in turn on the caller's thread and ends them
 * together when destroyed.
 */
#include "platform/text_shown/text_shown.h"

#include <cstdio>

#include "platform/files/json_string.h"

namespace tategaki {
namespace {

class StdoutListener : public TextShownListener {
 public:
  explicit StdoutListener(bool json) : json_(json) {}
  void TextShown(const ShownText& shown) override {
    const std::string line = (json_ ? ShownTextJson(shown) : shown.text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed each time, since output to a pipe is otherwise held back until the buffer fills.
    std::fflush(stdout);
  }

 private:
  bool json_;
};

}  // namespace

TextShownFanOut::~TextShownFanOut() {
  // The socket's close frames and speech's goodbye run side by side; the
  // program's end waits a second for them at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Every listener is told to end before clear destroys the first, so their endings overlap: two
  // that need 0.8 seconds each can both finish within the second.
  for (auto& listener : listeners_) listener->EndBy(deadline);
  listeners_.clear();
}

void TextShownFanOut::TextShown(const ShownText& shown) {
  for (auto& listener : listeners_) listener->TextShown(shown);
}

void TextShownFanOut::TextPassed() {
  for (auto& listener : listeners_) listener->TextPassed();
}

std::string ShownTextJson(const ShownText& shown) {
  std::string out = "{\"text\": ";
  out += JsonString(shown.text);
  out += ", \"script\": ";
  out += JsonString(shown.script);
  out += ", \"line\": " + std::to_string(shown.line) + ", \"page\": " + std::to_string(shown.page) + "}";
  return out;
}

std::unique_ptr<TextShownListener> MakeStdoutListener(bool json) { return std::make_unique<StdoutListener>(json); }

}  // namespace tategaki
