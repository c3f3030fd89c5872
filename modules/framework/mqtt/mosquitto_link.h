#pragma once
// The connection to an MQTT broker, through libmosquitto on a network thread of its own. The
// per-second processing only puts the reading's values in a bounded queue (ReadingQueue),
// wakes the thread and returns: the JSON text is written, and the client called, on the
// network thread. That thread resolves, connects and reconnects with a back-off of 1 to 8
// seconds (libmosquitto's own loop thread gives up for good when the first connection fails
// or a name cannot be resolved), and hands the queue to the client while connected, a few
// messages at a time (QoS 1), keeping their order across reconnects. A broker that is down,
// slow or refuses the login is written to the log once per outage; readings older than the
// queue holds are dropped and counted.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "modules/framework/core/mqtt_link.h"
#include "modules/framework/core/mqtt_settings.h"
#include "modules/framework/core/reading_queue.h"

struct mosquitto;

namespace modules::framework {

class MosquittoLink final : public MqttLink {
 public:
  // `notice` gets the log's lines; it is called from open() and publish(), on their thread.
  MosquittoLink(MqttSettings settings, std::function<void(const std::string&)> notice);
  // Says "offline" and waits up to `closeWait` for the queue to be acknowledged, then ends
  // the connection (left to the broker's last will when the wait ran out).
  ~MosquittoLink() override;

  void open(MqttSession session) override;
  void publish(MqttMessage message) override;
  void flush() override;
  void close();

  std::chrono::milliseconds closeWait{2000};

 private:
  static void connected(mosquitto*, void* self, int rc);
  static void acknowledged(mosquitto*, void* self, int mid);
  // The network thread.
  void run();
  void wake();
  // Hold mutex_.
  void handOverLocked();
  void connectionLostLocked();
  void noticeLocked();

  MqttSettings settings_;
  std::function<void(const std::string&)> notice_;
  MqttSession session_;
  mosquitto* client_ = nullptr;
  std::thread thread_;
  int wakeFd_ = -1;  // an eventfd: something to hand over, or the end
  // Graceful: the goodbye goes out, then the thread ends when the connection closes (or after
  // a second).
  enum class Stop { No, Graceful, Now };
  std::atomic<Stop> stop_{Stop::No};
  std::chrono::steady_clock::time_point gracefulUntil_;  // set before stop_
  std::mutex stopMutex_;
  std::condition_variable stopWake_;  // ends a back-off wait early

  std::mutex mutex_;
  std::condition_variable settled_;  // the queue emptied and everything was acknowledged
  ReadingQueue queue_;
  bool connected_ = false;
  // After a reconnect the client first resends what it had unacknowledged; newer messages
  // wait until those are through, so that the order holds.
  bool resending_ = false;
  int unacknowledged_ = 0;
  int reconnectDelay_ = 1;  // seconds; the network thread's own
  std::chrono::steady_clock::time_point downSince_ = std::chrono::steady_clock::now();
  std::string refusal_;        // the broker's answer to a refused login
  bool outageNoticed_ = false;
  bool reconnected_ = false;   // since the last notice: say how many were dropped
  std::uint64_t dropped_ = 0;
};

}  // namespace modules::framework
