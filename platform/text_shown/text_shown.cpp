#include "platform/text_shown/text_shown.h"

#include <cstdio>

namespace tategaki {
namespace {

void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;  // UTF-8 passes as it is
    }
  }
  out += '"';
}

class StdoutListener : public TextShownListener {
 public:
  explicit StdoutListener(bool json) : json_(json) {}
  void TextShown(const ShownText& shown) override {
    const std::string line = (json_ ? ShownTextJson(shown) : shown.text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

 private:
  bool json_;
};

}  // namespace

void TextShownFanOut::TextShown(const ShownText& shown) {
  for (auto& listener : listeners_) listener->TextShown(shown);
}

void TextShownFanOut::TextPassed() {
  for (auto& listener : listeners_) listener->TextPassed();
}

std::string ShownTextJson(const ShownText& shown) {
  std::string out = "{\"text\": ";
  AppendJsonString(out, shown.text);
  out += ", \"script\": ";
  AppendJsonString(out, shown.script);
  out += ", \"line\": " + std::to_string(shown.line) + ", \"page\": " + std::to_string(shown.page) + "}";
  return out;
}

std::unique_ptr<TextShownListener> MakeStdoutListener(bool json) { return std::make_unique<StdoutListener>(json); }

}  // namespace tategaki
