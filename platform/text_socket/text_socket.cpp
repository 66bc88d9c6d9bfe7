#include "platform/text_socket/text_socket.h"

#include "platform/text_socket/client_queue.h"
#include "platform/messages/messages.h"
#include "platform/text_socket/origin.h"

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace tategaki {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Message = std::shared_ptr<const std::string>;

namespace {
class Session;
}

struct TextSocket::Impl {
  // Connections at once, handshakes under way included: past this a new
  // one is closed at once, so that no local program can take every file
  // descriptor the game needs for its own files.
  static constexpr size_t kMaxConnections = 256;
  // Handshakes under way at once, each given kHandshakeTime: past this,
  // new connections wait in the listening socket's backlog until one ends,
  // so connections that never finish one cannot hold the room the
  // reader's page needs for long.
  static constexpr size_t kMaxHandshakes = 32;
  static constexpr auto kHandshakeTime = std::chrono::seconds(5);
  // A browser sends every cookie of localhost, whatever the port, with the
  // upgrade request: room for many, and a bound.
  static constexpr size_t kMaxRequestBytes = 64 * 1024;
  // Refusals are told once each (a page retries every few seconds); past
  // this many different ones, no more.
  static constexpr size_t kMaxToldRefusals = 32;

  TextSocketOptions options;
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptAgain{io};
  std::thread thread;
  int port = 0;

  // Every connection from its acceptance to its end, the handshakes under
  // way, what was told and the message on screen: touched on the server's
  // thread only.
  std::set<std::shared_ptr<Session>> sessions;
  size_t handshakes = 0;
  bool accepting = false;
  std::set<std::string> told;
  Message current;

  // Read from other threads.
  std::atomic<size_t> clients{0};
  std::atomic<size_t> dropped{0};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopped = false;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

  void Accept();
  void HandshakeEnded() {
    handshakes -= 1;
    if (!accepting && acceptor.is_open()) Accept();
  }
  void Tell(const std::string& line) {
    if (!options.tell || told.size() >= kMaxToldRefusals || !told.insert(line).second) return;
    options.tell(line);
  }
  void CountChanged() {
    { std::lock_guard lock(mutex); }
    changed.notify_all();
  }
};

namespace {

// What a client sent, fit for one line on a terminal: printable ASCII, at
// most 200 characters.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 200)) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out;
}

// One client. Lives while an operation of its own is pending; the server
// holds it from its acceptance until it goes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, TextSocket::Impl& server)
      : ws_(std::move(socket)),
        server_(server),
        queue_(server.options.maxQueuedMessages, server.options.maxQueuedBytes) {}

  bool Joined() const { return joined_; }

  // Reads the upgrade request itself (Beast's own read takes a few KB at
  // most), looks at the page it comes from, then answers it.
  void Start() {
    server_.handshakes += 1;
    parser_.header_limit(TextSocket::Impl::kMaxRequestBytes);
    ws_.next_layer().expires_after(TextSocket::Impl::kHandshakeTime);
    http::async_read(ws_.next_layer(), buffer_, parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->Answer(ec); });
  }

  // Queues a message; a client too far behind is dropped instead.
  void Enqueue(const Message& message) {
    if (closed_ || closing_) return;
    if (!queue_.Push(message)) {
      server_.dropped += 1;
      Close();
      return;
    }
    if (!writing_) WriteNext();
  }

  // Ends the connection at once: pending operations end with an error.
  void Close() {
    if (closed_) return;
    closed_ = true;
    if (!joined_) server_.HandshakeEnded();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
    auto self = shared_from_this();
    server_.sessions.erase(self);
    if (joined_) {
      server_.clients -= 1;
      server_.CountChanged();
    }
  }

  // The game is over: a client is sent what is queued for it, then a
  // close frame ("going away"); one still shaking hands is cut off.
  void CloseGoingAway() {
    if (closed_ || closing_) return;
    if (!joined_) {
      Close();
      return;
    }
    closing_ = true;
    if (!writing_) SendClose();
  }

 private:
  void Answer(beast::error_code ec) {
    if (!server_.acceptor.is_open()) return Close();
    if (ec == http::error::header_limit) {
      server_.Tell(Format(_("text socket: refused a client whose request is over %zu KB"),
                          static_cast<size_t>(TextSocket::Impl::kMaxRequestBytes / 1024)));
      return Refuse(http::status::request_header_fields_too_large, "The request is too large.\n");
    }
    if (ec) return Close();  // gone, too slow, or not HTTP
    const auto& request = parser_.get();
    const std::string origin(request[http::field::origin]);
    if (!OriginAllowed(origin, server_.options.origins)) {
      server_.Tell(Format(_("text socket: refused the page %s; to let it read the text, start with --text-origin %s"),
                          Printable(origin), Printable(OriginToName(origin))));
      return Refuse(http::status::forbidden,
                    "tategaki sends its text only to pages of this computer and those named with --text-origin.\n");
    }
    // The WebSocket layer keeps its own time from here.
    ws_.next_layer().expires_never();
    auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.handshake_timeout = TextSocket::Impl::kHandshakeTime;
    ws_.set_option(timeout);
    ws_.read_message_max(4096);  // clients have nothing to say; a big frame ends them
    ws_.text(true);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code accepted) {
      // Not a WebSocket client, gone before the handshake, or too late: the
      // server is closing.
      if (accepted || !self->server_.acceptor.is_open()) return self->Close();
      self->joined_ = true;
      self->server_.HandshakeEnded();
      self->server_.clients += 1;
      self->server_.CountChanged();
      if (self->server_.current) self->Enqueue(self->server_.current);
      self->Read();
    });
  }

  // Answers with an HTTP error, then lets the client read it before the
  // connection closes (closing with its request unread would reset it).
  void Refuse(http::status status, const std::string& body) {
    refusal_.emplace(status, 11);
    refusal_->set(http::field::content_type, "text/plain; charset=utf-8");
    refusal_->set(http::field::connection, "close");
    refusal_->body() = body;
    refusal_->prepare_payload();
    http::async_write(ws_.next_layer(), *refusal_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      beast::error_code ignored;
      self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_send, ignored);
      self->ws_.next_layer().expires_after(std::chrono::seconds(1));
      self->Drain();
    });
  }

  void Drain() {
    ws_.next_layer().async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      self->buffer_.consume(self->buffer_.size());  // what a client says is ignored
      self->Read();
    });
  }

  void WriteNext() {
    writing_ = true;
    ws_.async_write(asio::buffer(*queue_.Front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->writing_ = false;
      if (ec || self->closed_) return self->Close();
      self->queue_.Pop();
      if (!self->queue_.Empty()) {
        self->WriteNext();
      } else if (self->closing_) {
        self->SendClose();
      }
    });
  }

  void SendClose() {
    ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) { self->Close(); });
  }

  websocket::stream<beast::tcp_stream> ws_;
  TextSocket::Impl& server_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  std::optional<http::response<http::string_body>> refusal_;
  std::array<char, 4096> drain_{};
  ClientQueue queue_;
  bool writing_ = false, joined_ = false, closed_ = false, closing_ = false;
};

}  // namespace

void TextSocket::Impl::Accept() {
  accepting = true;
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    accepting = false;
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, say: the listening socket stays ready, so a
      // new try at once would spin. Try again a little later.
      acceptAgain.expires_after(std::chrono::milliseconds(100));
      accepting = true;
      acceptAgain.async_wait([this](beast::error_code waited) {
        accepting = false;
        if (!waited && acceptor.is_open()) Accept();
      });
      return;
    }
    beast::error_code ignored;
    if (sessions.size() >= kMaxConnections) {
      socket.close(ignored);
    } else {
      socket.set_option(tcp::no_delay(true), ignored);  // each message goes out as it comes
      auto session = std::make_shared<Session>(std::move(socket), *this);
      sessions.insert(session);
      session->Start();
    }
    if (handshakes < kMaxHandshakes) Accept();
  });
}

TextSocket::TextSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<TextSocket> TextSocket::Start(const TextSocketOptions& options, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(options.port));
  beast::error_code ec;
  impl->acceptor.open(endpoint.protocol(), ec);
  // Only for a port left in TIME_WAIT by a run just ended: a port another
  // program listens on still refuses the bind.
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = Format(_("cannot listen for text clients on 127.0.0.1:%d: %s"), options.port, ec.message());
    if (ec == asio::error::address_in_use) {
      error += " (another tategaki or text hooker has it; choose another port with --text-socket=PORT)";
    }
    return nullptr;
  }
  impl->port = impl->acceptor.local_endpoint().port();
  impl->Accept();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] {
    raw->io.run();
    {
      std::lock_guard lock(raw->mutex);
      raw->stopped = true;
    }
    raw->changed.notify_all();
  });
  return std::unique_ptr<TextSocket>(new TextSocket(std::move(impl)));
}

void TextSocket::EndBy(std::chrono::steady_clock::time_point deadline) {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.deadline != std::chrono::steady_clock::time_point::max()) return;
    impl.deadline = deadline;
  }
  asio::post(impl.io, [&impl] {
    beast::error_code ignored;
    impl.acceptor.close(ignored);
    impl.acceptAgain.cancel();
    impl.current.reset();
    const auto sessions = impl.sessions;  // closing changes the set
    for (const auto& session : sessions) session->CloseGoingAway();
  });
  impl.work.reset();
}

TextSocket::~TextSocket() {
  // Clients get half a second to answer the close frame, unless the
  // program's end set its own bound; then the rest are cut off.
  EndBy(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
  Impl& impl = *impl_;
  {
    std::unique_lock lock(impl.mutex);
    impl.changed.wait_until(lock, impl.deadline, [&impl] { return impl.stopped; });
  }
  impl.io.stop();
  impl.thread.join();
}

void TextSocket::TextShown(const ShownText& shown) { Send(impl_->options.json ? ShownTextJson(shown) : shown.text); }

void TextSocket::Send(std::string text) {
  auto message = std::make_shared<const std::string>(std::move(text));
  Impl& impl = *impl_;
  asio::post(impl.io, [&impl, message] {
    impl.current = message;
    const auto sessions = impl.sessions;  // a dropped client leaves the set
    for (const auto& session : sessions) {
      if (session->Joined()) session->Enqueue(message);
    }
  });
}

void TextSocket::TextPassed() {
  Impl& impl = *impl_;
  asio::post(impl.io, [&impl] { impl.current.reset(); });
}

int TextSocket::Port() const { return impl_->port; }
size_t TextSocket::Clients() const { return impl_->clients; }
size_t TextSocket::DroppedClients() const { return impl_->dropped; }

bool TextSocket::WaitForClients(size_t count, int timeoutMs) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this, count] { return impl_->clients >= count; });
}

}  // namespace tategaki
