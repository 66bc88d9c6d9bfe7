#include "platform/text_socket/text_socket.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace tategaki {

namespace asio = boost::asio;
namespace beast = boost::beast;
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

  TextSocketOptions options;
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptAgain{io};
  std::thread thread;
  int port = 0;

  // The sessions, the connections open and the message on screen: touched
  // on the server's thread only.
  std::set<std::shared_ptr<Session>> sessions;
  size_t connections = 0;
  Message current;

  // Read from other threads.
  std::atomic<size_t> clients{0};
  std::atomic<size_t> dropped{0};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopped = false;

  void Accept();
  void Join(const std::shared_ptr<Session>& session);
  void Leave(const std::shared_ptr<Session>& session);
  void CountChanged() {
    { std::lock_guard lock(mutex); }
    changed.notify_all();
  }
};

namespace {

// One client. Lives while an operation of its own is pending; the server
// holds it from the handshake until it goes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, TextSocket::Impl& server) : ws_(std::move(socket)), server_(server) {}

  void Start() {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(4096);  // clients have nothing to say; a big frame ends them
    ws_.text(true);
    ws_.async_accept([self = shared_from_this()](beast::error_code ec) {
      // Not a WebSocket client, gone before the handshake, or too late: the
      // server is closing.
      if (ec || !self->server_.acceptor.is_open()) {
        self->Close();
        return;
      }
      self->joined_ = true;
      self->server_.Join(self);
      if (self->server_.current) self->Enqueue(self->server_.current);
      self->Read();
    });
  }

  // Queues a message; a client too far behind is dropped instead.
  void Enqueue(const Message& message) {
    if (closed_) return;
    if (queue_.size() >= server_.options.maxQueuedMessages ||
        queuedBytes_ + message->size() > server_.options.maxQueuedBytes) {
      server_.dropped += 1;
      Close();
      return;
    }
    queue_.push_back(message);
    queuedBytes_ += message->size();
    if (!writing_) WriteNext();
  }

  // Ends the connection at once: pending operations end with an error.
  void Close() {
    if (closed_) return;
    closed_ = true;
    server_.connections -= 1;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close(ignored);
    if (joined_) server_.Leave(shared_from_this());
  }

  // Ends it with a close frame when the line is free; a client that is
  // still being written to is simply cut off.
  void CloseGoingAway() {
    if (closed_) return;
    if (writing_ || !joined_) {
      Close();
      return;
    }
    closing_ = true;
    ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) { self->Close(); });
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        self->Close();
        return;
      }
      self->buffer_.consume(self->buffer_.size());  // what a client says is ignored
      self->Read();
    });
  }

  void WriteNext() {
    writing_ = true;
    ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->writing_ = false;
      if (ec || self->closed_) {
        self->Close();
        return;
      }
      self->queuedBytes_ -= self->queue_.front()->size();
      self->queue_.pop_front();
      if (!self->queue_.empty() && !self->closing_) self->WriteNext();
    });
  }

  websocket::stream<tcp::socket> ws_;
  TextSocket::Impl& server_;
  beast::flat_buffer buffer_;
  std::deque<Message> queue_;
  size_t queuedBytes_ = 0;
  bool writing_ = false, joined_ = false, closed_ = false, closing_ = false;
};

}  // namespace

void TextSocket::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, say: the listening socket stays ready, so a
      // new try at once would spin. Try again a little later.
      acceptAgain.expires_after(std::chrono::milliseconds(100));
      acceptAgain.async_wait([this](beast::error_code waited) {
        if (!waited && acceptor.is_open()) Accept();
      });
      return;
    }
    beast::error_code ignored;
    if (connections >= kMaxConnections) {
      socket.close(ignored);
    } else {
      connections += 1;
      socket.set_option(tcp::no_delay(true), ignored);  // each message goes out as it comes
      std::make_shared<Session>(std::move(socket), *this)->Start();
    }
    Accept();
  });
}

void TextSocket::Impl::Join(const std::shared_ptr<Session>& session) {
  sessions.insert(session);
  clients = sessions.size();
  CountChanged();
}

void TextSocket::Impl::Leave(const std::shared_ptr<Session>& session) {
  sessions.erase(session);
  clients = sessions.size();
  CountChanged();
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
    error = "cannot listen for text clients on 127.0.0.1:" + std::to_string(options.port) + ": " + ec.message();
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

TextSocket::~TextSocket() {
  Impl& impl = *impl_;
  asio::post(impl.io, [&impl] {
    beast::error_code ignored;
    impl.acceptor.close(ignored);
    impl.acceptAgain.cancel();
    impl.current.reset();
    const auto sessions = impl.sessions;  // closing changes the set
    for (const auto& session : sessions) session->CloseGoingAway();
  });
  impl.work.reset();
  // Clients get half a second to answer the close frame; then the rest are cut off.
  {
    std::unique_lock lock(impl.mutex);
    impl.changed.wait_for(lock, std::chrono::milliseconds(500), [&impl] { return impl.stopped; });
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
    for (const auto& session : sessions) session->Enqueue(message);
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
