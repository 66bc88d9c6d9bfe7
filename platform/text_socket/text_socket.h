// The text stream: a WebSocket server on the loopback interface that sends
// each stretch of text the reader is shown to every connected client (a
// browser page such as texthooker-ui, with a pop-up dictionary), one text
// frame a message. The protocol is Boost.Beast's, over Asio, on a thread of
// its own: the engine only hands a message over and never waits for a
// client.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_shown/text_shown.h"

namespace tategaki {

struct TextSocketOptions {
  int port = 6677;  // on 127.0.0.1; 0 takes any free port (tests)
  bool json = false;  // JSON objects (ShownTextJson) instead of the plain text
  // A client that has this many messages, or this many bytes, not yet
  // taken from it is dropped: it has stopped reading.
  size_t maxQueuedMessages = 64;
  size_t maxQueuedBytes = 1 << 20;
  // The pages that may read the text beside this computer's own and
  // texthooker-ui's (see origin.h); "*" lets any page.
  std::vector<std::string> origins;
  // Told, on the server's thread, of each client refused for its page or
  // its request's size: one line, without the newline.
  std::function<void(const std::string&)> tell;
};

class TextSocket : public TextShownListener {
 public:
  // Listening when it returns; nullptr with a message in `error` when the
  // port cannot be had (in use, or not allowed).
  static std::unique_ptr<TextSocket> Start(const TextSocketOptions& options, std::string& error);
  ~TextSocket() override;

  // Every client is sent what is queued for it and a close frame; the
  // destructor waits for their answers until `deadline` at most.
  void EndBy(std::chrono::steady_clock::time_point deadline) override;

  // Queues the message for every client and returns at once. A client that
  // connects while the reader is still at this text receives it too.
  void TextShown(const ShownText& shown) override;
  void TextPassed() override;
  // The same for a frame's text as it stands (tests and benchmarks).
  void Send(std::string text);

  int Port() const;
  size_t Clients() const;
  size_t DroppedClients() const;
  // Waits until at least `count` clients have connected (handshake done),
  // at most `timeoutMs`; true when they have.
  bool WaitForClients(size_t count, int timeoutMs) const;

  struct Impl;

 private:
  explicit TextSocket(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tategaki
