#include "apps/text_outputs.h"

namespace tategaki {


bool ParseTextOutputOption(const std::string& arg, TextOutputOptions& options, std::string& error) {
  if (arg == "--text-json") {
    options.json = true;
  } else if (arg == "--text-ruby=ruby" || arg == "--text-ruby=none") {
    options.ruby = arg == "--text-ruby=ruby";
  } else if (arg.starts_with("--text-ruby")) {
    error = "--text-ruby takes =ruby or =none";
  } else if (arg == "--text-stdout") {
    options.toStdout = true;
  } else {
    return false;
  }
  return true;
}

std::unique_ptr<TextShownFanOut> MakeTextOutputs(const TextOutputOptions& options, ClipboardHome clipboardHome,
                                                 std::string& error) {
  (void)clipboardHome;
  (void)error;
  if (!options.Any()) return nullptr;
  auto outputs = std::make_unique<TextShownFanOut>();
  if (options.toStdout) outputs->Add(MakeStdoutListener(options.json));
  return outputs;
}

}  // namespace tategaki
