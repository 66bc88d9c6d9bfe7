// The text stream's own part of the delay: from handing a message over (a
// wait beginning) to its arrival at each of N clients, which read on
// threads of their own with blocking reads, so no client loop is measured.
// One message of a demo stretch's length every 50 ms, 200 of them.
//   taskset -c 0,1 build/release/bench/text_socket_latency 50
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_socket/text_socket.h"
#include "tests/raw_websocket_client.h"

namespace {

using Clock = std::chrono::steady_clock;

bool ReadFully(int fd, unsigned char* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out + got, size - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Reads one server frame (unmasked, text) and returns its payload.
bool ReadFrame(int fd, std::string& payload) {
  unsigned char head[2];
  if (!ReadFully(fd, head, 2)) return false;
  uint64_t length = head[1] & 0x7F;
  if (length == 126) {
    unsigned char more[2];
    if (!ReadFully(fd, more, 2)) return false;
    length = (uint64_t{more[0]} << 8) | more[1];
  } else if (length == 127) {
    unsigned char more[8];
    if (!ReadFully(fd, more, 8)) return false;
    length = 0;
    for (unsigned char b : more) length = (length << 8) | b;
  }
  payload.resize(length);
  return ReadFully(fd, reinterpret_cast<unsigned char*>(payload.data()), length);
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
  constexpr int kMessages = 200;
  tategaki::TextSocketOptions options;
  options.port = 0;
  std::string error;
  auto server = tategaki::TextSocket::Start(options, error);
  if (!server) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<std::atomic<int64_t>> sentAt(kMessages);  // ns since the start, by message number
  const auto start = Clock::now();
  std::mutex mutex;
  std::vector<double> delays;
  std::vector<std::thread> readers;
  std::atomic<int> ready{0};
  for (int i = 0; i < clients; ++i) {
    readers.emplace_back([&] {
      std::string answer;
      const int fd = tategaki::test::ConnectWebSocket(server->Port(), answer);
      ready += 1;
      std::string payload;
      std::vector<double> mine;
      for (int k = 0; k < kMessages && ReadFrame(fd, payload); ++k) {
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        const int number = std::atoi(payload.c_str());
        mine.push_back(static_cast<double>(now - sentAt[static_cast<size_t>(std::clamp(number, 0, kMessages - 1))].load()) / 1e6);
      }
      ::close(fd);
      std::lock_guard lock(mutex);
      delays.insert(delays.end(), mine.begin(), mine.end());
    });
  }
  while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server->WaitForClients(static_cast<size_t>(clients), 10000);
  // About a demo stretch: 60 characters of three bytes.
  const std::string text(180, 'x');
  std::vector<double> handOver;
  for (int k = 0; k < kMessages; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto before = Clock::now();
    sentAt[static_cast<size_t>(k)] = std::chrono::duration_cast<std::chrono::nanoseconds>(before - start).count();
    server->Send(std::to_string(k) + " " + text);
    handOver.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
  }
  for (auto& reader : readers) reader.join();
  std::sort(delays.begin(), delays.end());
  std::sort(handOver.begin(), handOver.end());
  if (delays.empty()) return 1;
  std::printf("%d clients, %d messages: wait begins -> message at a client p50 %.3f ms  p99 %.3f ms  max %.3f ms;"
              " handing over p50 %.1f us  max %.1f us\n",
              clients, kMessages, delays[delays.size() / 2], delays[delays.size() * 99 / 100], delays.back(),
              handOver[handOver.size() / 2], handOver.back());
  return 0;
}
