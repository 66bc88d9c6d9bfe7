// The program's end with every text output that can keep it waiting: a
// speech-dispatcher that takes the connection and never answers, and a
// text client that never answers the close frame. Both wait on one
// deadline, so the end takes a second, never the sum of their bounds.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/speech/speech.h"
#include "platform/text_socket/text_socket.h"
#include "tests/raw_websocket_client.h"

namespace tategaki {
namespace {

// A listening socket that never accepts: connecting succeeds (the kernel's
// backlog takes it) and every request waits for ever.
int HungSpeechDispatcher(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd, 4), 0);
  return fd;
}

TEST(TextOutputsEnd, AHungSpeechDispatcherAndASilentClientEndWithinOneSecondTogether) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tategaki-hung-speechd-" + std::to_string(::getpid()))).string();
  std::filesystem::remove(path);
  const int dispatcher = HungSpeechDispatcher(path);
  ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + path).c_str(), 1);

  auto outputs = std::make_unique<TextShownFanOut>();
  std::string error;
  TextSocketOptions options;
  options.port = 0;
  auto socket = TextSocket::Start(options, error);
  ASSERT_TRUE(socket) << error;
  const int port = socket->Port();
  TextSocket* server = socket.get();
  outputs->Add(std::move(socket));
  outputs->Add(std::make_unique<Speech>([](const std::string&) {}));
  std::string answer;
  const int client = test::ConnectWebSocket(port, answer);  // reads nothing, answers nothing
  ASSERT_NE(answer.find(" 101 "), std::string::npos) << answer;
  ASSERT_TRUE(server->WaitForClients(1, 5000));
  ShownText shown;
  shown.text = "あ";
  outputs->TextShown(shown);

  const auto start = std::chrono::steady_clock::now();
  outputs.reset();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(took, 1.2) << "the end waited for each output in turn";
  EXPECT_GT(took, 0.9) << "speech was not waited for at all";
  ::close(client);
  ::close(dispatcher);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tategaki
