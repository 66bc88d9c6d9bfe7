/*
 * Both entry points share one blocking loopback connect, and the WebSocket one then sends its
 * upgrade request and collects the reply; failed paths close the socket themselves, while a
 * returned descriptor is the caller's to close.
 */
#include "tests/raw_websocket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tategaki::test {

namespace {

int Connect(int port, int receiveBuffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // TCP settles its window scaling while connecting, so a size set later could not fully shape the
  // window.
  if (receiveBuffer != 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenSilent(int port) { return Connect(port, 0); }

int ConnectWebSocket(int port, std::string& answer, int receiveBuffer, const std::string& headers) {
  answer.clear();
  const int fd = Connect(port, receiveBuffer);
  if (fd < 0) return -1;
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
      headers + "\r\n";
  // MSG_NOSIGNAL turns a peer's hang-up into an error here instead of a SIGPIPE that would end the
  // process; a partial send counts as failure.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  // End of stream or a read error also ends the loop, and the status is not examined, so a valid
  // descriptor may come with a refusal or a cut-off answer.
  char c;
  while (answer.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) answer += c;
  return fd;
}

}  // namespace tategaki::test
