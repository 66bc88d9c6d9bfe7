// The messages waiting to be written to one text client. A client that has
// stopped reading would hold more and more of them: past either bound the
// client is dropped instead of the queue growing.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

namespace tategaki {

class ClientQueue {
 public:
  using Message = std::shared_ptr<const std::string>;

  ClientQueue(size_t maxMessages, size_t maxBytes) : maxMessages_(maxMessages), maxBytes_(maxBytes) {}

  // Queues the message; false, queuing nothing, when it would pass either
  // bound.
  bool Push(const Message& message) {
    if (messages_.size() + 1 > maxMessages_ || bytes_ + message->size() > maxBytes_) return false;
    messages_.push_back(message);
    bytes_ += message->size();
    return true;
  }
  const Message& Front() const { return messages_.front(); }
  void Pop() {
    bytes_ -= messages_.front()->size();
    messages_.pop_front();
  }
  bool Empty() const { return messages_.empty(); }

 private:
  size_t maxMessages_, maxBytes_;
  std::deque<Message> messages_;
  size_t bytes_ = 0;
};

}  // namespace tategaki
