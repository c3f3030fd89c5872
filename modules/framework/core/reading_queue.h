#pragma once
// The messages waiting for a broker: bounded, so that a broker away for days costs a module
// a fixed amount of memory. When full, the oldest is dropped and counted; the files on disk
// stay the record of what the broker missed. Not synchronised: its owner holds the lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "modules/framework/core/mqtt_link.h"

namespace modules::framework {

class ReadingQueue {
 public:
  // Ten minutes of one reading a second, and room for the lost-signal notes among them.
  static constexpr std::size_t kDefaultCapacity = 620;

  explicit ReadingQueue(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  void push(MqttMessage message) {
    if (messages_.size() >= capacity_) {
      messages_.pop_front();
      ++dropped_;
    }
    messages_.push_back(std::move(message));
  }
  // A message taken out that could not be sent: first again.
  void pushFront(MqttMessage message) { messages_.push_front(std::move(message)); }
  std::optional<MqttMessage> pop() {
    if (messages_.empty()) return std::nullopt;
    MqttMessage m = std::move(messages_.front());
    messages_.pop_front();
    return m;
  }
  std::size_t size() const { return messages_.size(); }
  bool empty() const { return messages_.empty(); }
  // Dropped since the last call.
  std::uint64_t takeDropped() {
    const std::uint64_t n = dropped_;
    dropped_ = 0;
    return n;
  }

 private:
  std::size_t capacity_;
  std::deque<MqttMessage> messages_;
  std::uint64_t dropped_ = 0;
};

}  // namespace modules::framework
