#include "apps/text_outputs.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clipboard/clipboard.h"
#include "platform/speech/speech.h"
#include "platform/text_socket/text_socket.h"

namespace tategaki {

namespace {

bool ParsePort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < 1 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

bool ParseTextOutputOption(const std::string& arg, TextOutputOptions& options, std::string& error) {
  if (arg == "--text-socket") {
    options.socketPort = 6677;
  } else if (arg.starts_with("--text-socket=")) {
    if (!ParsePort(arg.substr(14), options.socketPort)) error = "--text-socket=PORT takes a port from 1 to 65535";
  } else if (arg == "--text-json") {
    options.json = true;
  } else if (arg == "--text-ruby=ruby" || arg == "--text-ruby=none") {
    options.ruby = arg == "--text-ruby=ruby";
  } else if (arg.starts_with("--text-ruby")) {
    error = "--text-ruby takes =ruby or =none";
  } else if (arg == "--text-clipboard") {
    options.clipboard = true;
  } else if (arg == "--speak") {
    options.speak = true;
  } else if (arg == "--text-stdout") {
    options.toStdout = true;
  } else {
    return false;
  }
  return true;
}

TextOutputs MakeTextOutputs(const TextOutputOptions& options, ClipboardHome clipboardHome, std::string& error) {
  TextOutputs outputs;
  if (!options.Any()) return outputs;
  outputs.listeners = std::make_unique<TextShownFanOut>();
  if (options.toStdout) outputs.listeners->Add(MakeStdoutListener(options.json));
  if (options.socketPort != 0) {
    TextSocketOptions socketOptions;
    socketOptions.port = options.socketPort;
    socketOptions.json = options.json;
    auto socket = TextSocket::Start(socketOptions, error);
    if (!socket) return {};
    outputs.socket = socket.get();
    outputs.listeners->Add(std::move(socket));
  }
  // Told once, from the listener's own thread, when its service is missing.
  auto tell = [](const std::string& problem) { std::fprintf(stderr, "tategaki: %s\n", problem.c_str()); };
  if (options.clipboard) {
    outputs.listeners->Add(clipboardHome == ClipboardHome::kWindowThread ? MakeWindowClipboard()
                                                                         : MakeOwnClipboard(tell));
  }
  if (options.speak) outputs.listeners->Add(std::make_unique<Speech>(tell));
  return outputs;
}

bool WaitForTextClients(const TextOutputs& outputs, const TextOutputOptions& options) {
  if (options.waitForClients <= 0 || outputs.socket == nullptr) return true;
  if (outputs.socket->WaitForClients(static_cast<size_t>(options.waitForClients), 30000)) return true;
  std::fprintf(stderr, "--text-wait-clients: %zu of %d clients came within 30 seconds\n", outputs.socket->Clients(),
               options.waitForClients);
  return false;
}

}  // namespace tategaki
