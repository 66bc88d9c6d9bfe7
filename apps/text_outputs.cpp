#include "apps/text_outputs.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clipboard/clipboard.h"
#include "platform/messages/messages.h"
#include "platform/speech/speech.h"
#include "platform/text_socket/origin.h"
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

const char* TextOutputHelp() {
  return _("  --text-socket[=PORT]  send each stretch of text the reader is shown to\n"
           "                        WebSocket clients on 127.0.0.1:PORT (default 6677);\n"
           "                        pages of this computer and texthooker-ui's may read it\n"
           "  --text-origin ORIGIN  let the web page at ORIGIN read it too (repeatable;\n"
           "                        * for any page), as in https://example.org; null\n"
           "                        for a page opened from a file\n"
           "  --text-json           send JSON objects {\"text\", \"script\", \"line\",\n"
           "                        \"page\"} instead of the plain text\n"
           "  --text-ruby=MODE      annotations as ruby 漢《かん》 (ruby, the default)\n"
           "                        or left out (none)\n"
           "  --text-clipboard      put each stretch of text on the clipboard\n"
           "  --speak               speak each stretch of text through speech-dispatcher\n"
           "  --text-stdout         print each stretch of text as a line on stdout\n");
}

bool ParseTextOutputOption(int argc, char** argv, int& i, TextOutputOptions& options, std::string& error) {
  const std::string arg = argv[i];
  if (arg == "--text-origin" || arg.starts_with("--text-origin=")) {
    std::string value;
    if (arg != "--text-origin") {
      value = arg.substr(14);
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    const auto origin = ParseOrigin(value);
    if (origin) {
      options.origins.push_back(*origin);
    } else {
      error = _("--text-origin takes a page's origin, as in --text-origin https://example.org, or * for any page");
    }
  } else if (arg == "--text-socket") {
    options.socketPort = 6677;
  } else if (arg.starts_with("--text-socket=")) {
    if (!ParsePort(arg.substr(14), options.socketPort)) error = _("--text-socket=PORT takes a port from 1 to 65535");
  } else if (arg == "--text-json") {
    options.json = true;
  } else if (arg == "--text-ruby=ruby" || arg == "--text-ruby=none") {
    options.ruby = arg == "--text-ruby=ruby";
  } else if (arg.starts_with("--text-ruby")) {
    error = _("--text-ruby takes =ruby or =none");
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

std::string TextOutputOptionsProblem(const TextOutputOptions& options) {
  if (!options.origins.empty() && options.socketPort == 0) {
    return _("--text-origin names pages for --text-socket, which is not given");
  }
  return {};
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
    socketOptions.origins = options.origins;
    socketOptions.tell = [](const std::string& line) { std::fprintf(stderr, "tategaki: %s\n", line.c_str()); };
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
  std::fprintf(stderr, "%s\n",
               Format(_("--text-wait-clients: %zu of %d clients came within 30 seconds"), outputs.socket->Clients(),
                      options.waitForClients)
                   .c_str());
  return false;
}

}  // namespace tategaki
