// The text stream's server with raw TCP clients: a port in use is refused
// with a message, a client that never reads is dropped after its bounded
// queue while handing messages over stays as quick as ever, and the
// connections at once are bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
