// The text stream's server with raw TCP clients: a port in use is refused
// with a message, a client that never reads is dropped after its bounded
// queue while handing messages over stays as quick as ever, and the
// connections at once are bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_socket/client_queue.h"
#include "platform/text_socket/origin.h"
#include "platform/text_socket/text_socket.h"
#include "tests/raw_websocket_client.h"

namespace tategaki {
namespace {

TextSocketOptions OnAnyPort() {
  TextSocketOptions options;
  options.port = 0;
  return options;
}

// A client that completes the handshake and then reads nothing more.
int ConnectWithoutReading(int port) {
  std::string answer;
  const int fd = test::ConnectWebSocket(port, answer, /*receiveBuffer=*/4096);
  EXPECT_NE(answer.find("101"), std::string::npos) << answer;
  return fd;
}

TEST(TextSocket, ASecondServerOnTheSamePortFailsWithAMessage) {
  std::string error;
  auto first = TextSocket::Start(OnAnyPort(), error);
  ASSERT_TRUE(first) << error;
  TextSocketOptions same;
  same.port = first->Port();
  auto second = TextSocket::Start(same, error);
  EXPECT_FALSE(second);
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(first->Port())), std::string::npos) << error;
  EXPECT_NE(error.find("--text-socket=PORT"), std::string::npos) << error;
}

TEST(TextSocket, AClientThatNeverReadsIsDroppedAndSendingStaysQuick) {
  std::string error;
  TextSocketOptions options = OnAnyPort();
  options.maxQueuedMessages = 64;
  options.maxQueuedBytes = 1 << 20;
  auto server = TextSocket::Start(options, error);
  ASSERT_TRUE(server) << error;
  const int fd = ConnectWithoutReading(server->Port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(server->WaitForClients(1, 5000));
  // 2000 messages of 16 KB: 32 MB, far past what the socket buffers hold.
  const std::string text(16384, 'x');
  std::vector<std::chrono::nanoseconds> times;
  for (int i = 0; i < 2000; ++i) {
    const auto start = std::chrono::steady_clock::now();
    server->Send(text);
    times.push_back(std::chrono::steady_clock::now() - start);
  }
  // A sending that waited for the client would block for good once its
  // socket is full; a shared machine may still stop this thread a moment.
  std::sort(times.begin(), times.end());
  EXPECT_LT(times[times.size() * 99 / 100], std::chrono::milliseconds(5)) << "handing a message over never waits";
  EXPECT_LT(times.back(), std::chrono::milliseconds(500)) << "handing a message over never waits";
  for (int i = 0; i < 500 && server->DroppedClients() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server->DroppedClients(), 1u);
  EXPECT_EQ(server->Clients(), 0u);
  ::close(fd);
}

// Past 256 connections at once a new one is closed unanswered, so local
// programs cannot take the descriptors the game needs; one that goes
// makes room again.
TEST(TextSocket, ConnectionsAreBoundedAndOneThatGoesMakesRoom) {
  std::string error;
  auto server = TextSocket::Start(OnAnyPort(), error);
  ASSERT_TRUE(server) << error;
  std::vector<int> open;
  for (int i = 0; i < 256; ++i) {
    std::string answer;
    open.push_back(test::ConnectWebSocket(server->Port(), answer));
    ASSERT_NE(answer.find("101"), std::string::npos) << "connection " << i << ": " << answer;
  }
  std::string refused;
  const int extra = test::ConnectWebSocket(server->Port(), refused);
  EXPECT_EQ(refused, "") << "the 257th was answered";
  if (extra >= 0) ::close(extra);
  ::close(open.back());
  open.pop_back();
  std::string again;
  for (int i = 0; i < 200 && again.find("101") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int fd = test::ConnectWebSocket(server->Port(), again);
    if (fd >= 0) open.push_back(fd);
  }
  EXPECT_NE(again.find("101"), std::string::npos) << "no room made by the one that went";
  for (int fd : open) ::close(fd);
}

TEST(TextSocket, PagesOfThisComputerAndTexthookerUiAreLetInAndOthersOnlyWhenNamed) {
  struct Case {
    const char* origin;
    std::vector<std::string> allowed;
    bool in;
  };
  const Case cases[] = {
      {"", {}, true},  // not a browser
      {"http://localhost:5173", {}, true},
      {"https://LOCALHOST", {}, true},
      {"http://127.0.0.1:8000", {}, true},
      {"http://[::1]:8080", {}, true},
      // A file's page and a sandboxed frame of any site: only when named.
      {"file://", {}, false},
      {"null", {}, false},
      {"NULL", {}, false},
      {"null", {"https://example.org"}, false},
      {"null", {"null"}, true},
      {"file://", {"null"}, true},
      {"null", {"*"}, true},
      {"https://renji-xd.github.io", {}, true},
      {"https://example.org", {}, false},
      {"http://localhost.example.org", {}, false},
      {"http://127.0.0.1.example.org", {}, false},
      {"http://[::1].example.org", {}, false},
      {"ws://localhost", {}, false},
      {"https://renji-xd.github.io.example.org", {}, false},
      {"https://example.org", {"https://example.org"}, true},
      {"https://example.org:8443", {"https://example.org"}, false},
      {"https://example.org", {"*"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(OriginAllowed(c.origin, c.allowed), c.in) << c.origin;

  EXPECT_EQ(ParseOrigin("https://Example.org/"), "https://example.org");
  EXPECT_EQ(ParseOrigin("http://localhost:8080"), "http://localhost:8080");
  EXPECT_EQ(ParseOrigin("*"), "*");
  EXPECT_EQ(ParseOrigin("Null"), "null");
  EXPECT_EQ(OriginToName("file://"), "null");
  EXPECT_EQ(OriginToName("https://example.org"), "https://example.org");
  for (const char* bad : {"", "example.org", "https://example.org/page", "https://", "://x", "https://a b"}) {
    EXPECT_FALSE(ParseOrigin(bad)) << bad;
  }
}

// The bounds a reader's run has, each reached on its own: many small
// messages reach the count long before the bytes, one large message the
// bytes at once.
TEST(TextSocket, AClientsQueueIsBoundedByCountAndByBytesApart) {
  const TextSocketOptions defaults;
  ClientQueue byCount(defaults.maxQueuedMessages, defaults.maxQueuedBytes);
  const auto small = std::make_shared<const std::string>("あ");
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(byCount.Push(small)) << i;
  EXPECT_FALSE(byCount.Push(small)) << "the 65th message";
  byCount.Pop();
  EXPECT_TRUE(byCount.Push(small)) << "room again once one is written";

  ClientQueue byBytes(defaults.maxQueuedMessages, defaults.maxQueuedBytes);
  EXPECT_TRUE(byBytes.Push(std::make_shared<const std::string>(size_t{1} << 20, 'x')));
  EXPECT_FALSE(byBytes.Push(small)) << "one byte past 1 MB";
  ClientQueue tooLarge(defaults.maxQueuedMessages, defaults.maxQueuedBytes);
  EXPECT_FALSE(tooLarge.Push(std::make_shared<const std::string>((size_t{1} << 20) + 1, 'x')));
}

// What the server told, one line each, as the program prints them.
struct Told {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

std::unique_ptr<TextSocket> StartTelling(Told& told, std::vector<std::string> origins = {}) {
  TextSocketOptions options = OnAnyPort();
  options.origins = std::move(origins);
  options.tell = [&told](const std::string& line) {
    std::lock_guard lock(told.mutex);
    told.lines.push_back(line);
  };
  std::string error;
  auto server = TextSocket::Start(options, error);
  EXPECT_TRUE(server) << error;
  return server;
}

// A browser sends every cookie of localhost with its request; a foreign
// page is refused with 403 and one line naming the option, once however
// often it retries; a request past the bound gets 431.
TEST(TextSocket, TheHandshakeTakesABrowsersCookiesAndRefusesForeignPages) {
  Told told;
  auto server = StartTelling(told, {"https://allowed.example"});
  ASSERT_TRUE(server);
  struct Case {
    std::string headers;
    const char* status;
  };
  const std::string cookies = "Cookie: session=" + std::string(6 * 1024, 'c') + "\r\n";
  const Case cases[] = {
      {cookies + "Origin: http://localhost:5173\r\n", " 101 "},
      {"Origin: https://allowed.example\r\n", " 101 "},
      {"Origin: https://evil.example\r\n", " 403 "},
      {"Origin: https://evil.example\r\n", " 403 "},
      {"Origin: null\r\n", " 403 "},
      {"Cookie: x=" + std::string(70 * 1024, 'c') + "\r\n", " 431 "},
  };
  for (const Case& c : cases) {
    std::string answer;
    const int fd = test::ConnectWebSocket(server->Port(), answer, 0, c.headers);
    EXPECT_NE(answer.find(c.status), std::string::npos) << c.headers.substr(0, 60) << " -> " << answer;
    if (fd >= 0) ::close(fd);
  }
  const auto lines = told.Lines();
  ASSERT_EQ(lines.size(), 3u) << "one line for each foreign page, however often it comes, and one for the size";
  EXPECT_NE(lines[0].find("https://evil.example"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("--text-origin https://evil.example"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("page null; to let it read the text, start with --text-origin null"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("64 KB"), std::string::npos) << lines[2];
}

// Connections that never finish their handshake hold only their own room
// and only for 5 seconds: a page that comes after 32 of them waits in the
// backlog and gets in once they are timed out.
TEST(TextSocket, HandshakesUnderWayAreBoundedAndTimedOut) {
  std::string error;
  auto server = TextSocket::Start(OnAnyPort(), error);
  ASSERT_TRUE(server) << error;
  std::vector<int> silent;
  for (int i = 0; i < 32; ++i) silent.push_back(test::OpenSilent(server->Port()));
  const auto start = std::chrono::steady_clock::now();
  std::string answer;
  const int fd = test::ConnectWebSocket(server->Port(), answer);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(answer.find(" 101 "), std::string::npos) << "the page behind the silent handshakes: " << answer;
  EXPECT_GT(waited, 4.0) << "a 33rd handshake was taken while 32 were under way";
  EXPECT_LT(waited, 8.0) << "the silent handshakes were not timed out in about 5 seconds";
  char c;
  for (int s : silent) {
    EXPECT_EQ(::read(s, &c, 1), 0) << "a silent connection was not closed";
    ::close(s);
  }
  if (fd >= 0) ::close(fd);
}

// At the game's end a client is sent what is still queued and a close
// frame, "going away" (1001), never a cut connection.
TEST(TextSocket, TheEndIsAClosingFrameAfterTheLastMessage) {
  std::string error;
  auto server = TextSocket::Start(OnAnyPort(), error);
  ASSERT_TRUE(server) << error;
  const int fd = ConnectWithoutReading(server->Port());
  ASSERT_TRUE(server->WaitForClients(1, 5000));
  server->Send("おわり");
  server.reset();
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  // A text frame of 9 bytes, then the close frame with its code.
  ASSERT_GE(got.size(), 11u + 4u) << got.size();
  EXPECT_EQ(got.substr(0, 11), std::string("\x81\x09おわり", 11));
  EXPECT_EQ(static_cast<unsigned char>(got[11]), 0x88);
  EXPECT_EQ((static_cast<unsigned char>(got[13]) << 8) | static_cast<unsigned char>(got[14]), 1001);
  ::close(fd);
}

TEST(TextSocket, AClientArrivingDuringAWaitGetsTheTextOnScreen) {
  std::string error;
  auto server = TextSocket::Start(OnAnyPort(), error);
  ASSERT_TRUE(server) << error;
  ShownText shown;
  shown.text = "あ";
  server->TextShown(shown);
  const int fd = ConnectWithoutReading(server->Port());
  ASSERT_GE(fd, 0);
  // One unmasked text frame: FIN and opcode 1, the length, the text.
  unsigned char frame[5] = {};
  size_t got = 0;
  while (got < sizeof frame) {
    const ssize_t n = ::read(fd, frame + got, sizeof frame - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ASSERT_EQ(got, sizeof frame);
  EXPECT_EQ(frame[0], 0x81);
  EXPECT_EQ(frame[1], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(frame + 2), 3), "あ");
  ::close(fd);
}

}  // namespace
}  // namespace tategaki
