#include "modules/framework/mqtt/mosquitto_link.h"

#include <mosquitto.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>

namespace modules::framework {
namespace {

// Messages handed to the client and not yet acknowledged: a small window keeps the order
// simple to hold across a reconnect while the broker still acknowledges in bulk.
constexpr int kWindow = 10;
// A connection that is not back after this long is an outage worth a line in the log; a
// broker restarted at once is not.
constexpr auto kOutageNotice = std::chrono::seconds(5);
constexpr int kKeepAliveSeconds = 30;
constexpr int kMaxReconnectDelay = 8;  // seconds

void initialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    mosquitto_lib_init();
    // A write to a connection the broker closed must fail, not end the program (the TLS
    // layer writes without MSG_NOSIGNAL).
    ::signal(SIGPIPE, SIG_IGN);
  });
}

}  // namespace

MosquittoLink::MosquittoLink(MqttSettings settings, std::function<void(const std::string&)> notice)
    : settings_(std::move(settings)), notice_(std::move(notice)) {}

MosquittoLink::~MosquittoLink() { close(); }

void MosquittoLink::open(MqttSession session) {
  if (client_) return;
  initialiseLibrary();
  session_ = std::move(session);
  client_ = mosquitto_new(session_.clientId.c_str(), true, this);
  if (!client_) {
    if (notice_) notice_("MQTT: no client could be made; the readings are not published");
    return;
  }
  mosquitto_connect_callback_set(client_, &MosquittoLink::connected);
  mosquitto_disconnect_callback_set(client_, &MosquittoLink::disconnected);
  mosquitto_publish_callback_set(client_, &MosquittoLink::acknowledged);
  mosquitto_reconnect_delay_set(client_, 1, 8, true);
  if (!settings_.user.empty())
    mosquitto_username_pw_set(client_, settings_.user.c_str(),
                              settings_.password.empty() ? nullptr : settings_.password.c_str());
  if (settings_.tls) {
    const int rc = settings_.caFile.empty() ? mosquitto_tls_set(client_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                                            : mosquitto_tls_set(client_, settings_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS && notice_)
      notice_("MQTT: the TLS settings cannot be used (" + std::string(mosquitto_strerror(rc)) + ")");
  }
  const MqttMessage& will = session_.will;
  mosquitto_will_set(client_, will.topic.c_str(), static_cast<int>(will.payload.size()), will.payload.constData(), 1,
                     will.retain);
  // Publishing from the module's thread wakes the network thread.
  mosquitto_threaded_set(client_, true);
  thread_ = std::thread([this] { run(); });
}

void MosquittoLink::run() {
  // A broker that is not there yet is not an error: the loop below keeps trying.
  int rc = mosquitto_connect_async(client_, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
  for (;;) {
    const Stop stop = stop_.load();
    if (stop == Stop::Now) break;
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop(client_, 1000, 1);
    if (stop_.load() != Stop::No) {
      // The goodbye went out and the connection closed, or it had its time.
      if (rc != MOSQ_ERR_SUCCESS || std::chrono::steady_clock::now() > gracefulUntil_) break;
      continue;
    }
    if (rc == MOSQ_ERR_SUCCESS) continue;
    const int delay = reconnectDelay_.load();
    {
      std::unique_lock lock(stopMutex_);
      stopWake_.wait_for(lock, std::chrono::seconds(delay), [this] { return stop_.load() != Stop::No; });
    }
    if (stop_.load() != Stop::No) break;
    reconnectDelay_.store(std::min(delay * 2, kMaxReconnectDelay));
    rc = mosquitto_reconnect(client_);
  }
}

void MosquittoLink::publish(MqttMessage message) {
  std::lock_guard lock(mutex_);
  queue_.push(std::move(message));
  dropped_ += queue_.takeDropped();
  if (client_) handOverLocked();
  noticeLocked();
}

void MosquittoLink::noticeLocked() {
  if (!notice_) return;
  if (reconnected_) {
    reconnected_ = false;
    if (dropped_ > 0) {
      notice_("MQTT: publishing to " + settings_.url + " again; " + std::to_string(dropped_) +
              " readings older than ten minutes were dropped");
      dropped_ = 0;
    }
  }
  if (connected_ || outageNoticed_ || !client_) return;
  if (refusal_.empty() && std::chrono::steady_clock::now() - downSince_ < kOutageNotice) return;
  outageNoticed_ = true;
  notice_("MQTT: cannot publish to " + settings_.url + ": " +
          (refusal_.empty() ? std::string("the broker cannot be reached") : "the broker refused the login (" + refusal_ + ")") +
          "; the readings of the last ten minutes are kept until it can");
}

void MosquittoLink::handOverLocked() {
  while (connected_ && !resending_ && unacknowledged_ < kWindow) {
    std::optional<MqttMessage> m = queue_.pop();
    if (!m) break;
    int mid = 0;
    const int rc = mosquitto_publish(client_, &mid, m->topic.c_str(), static_cast<int>(m->payload.size()),
                                     m->payload.constData(), 1, m->retain);
    if (rc == MOSQ_ERR_SUCCESS) {
      ++unacknowledged_;
    } else if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NOMEM) {
      // Not taken: it goes back to the head of the queue and waits for the connection.
      queue_.pushFront(std::move(*m));
      break;
    }
    // Any other answer is about the message itself (too large, a topic the broker cannot
    // take), which no retry mends: it is dropped.
  }
  if (queue_.empty() && unacknowledged_ == 0) settled_.notify_all();
}

void MosquittoLink::connected(mosquitto*, void* self, int rc) {
  auto* link = static_cast<MosquittoLink*>(self);
  std::lock_guard lock(link->mutex_);
  if (rc != 0) {
    // The broker closes the connection; the client tries again after its back-off.
    link->refusal_ = mosquitto_connack_string(rc);
    return;
  }
  link->connected_ = true;
  link->reconnectDelay_.store(1);
  link->refusal_.clear();
  if (link->outageNoticed_) link->reconnected_ = true;
  link->outageNoticed_ = false;
  link->resending_ = link->unacknowledged_ > 0;
  for (const MqttMessage& m : link->session_.announcements) {
    int mid = 0;
    if (mosquitto_publish(link->client_, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()), m.payload.constData(), 1,
                          m.retain) == MOSQ_ERR_SUCCESS)
      ++link->unacknowledged_;
  }
  link->handOverLocked();
}

void MosquittoLink::disconnected(mosquitto*, void* self, int) {
  auto* link = static_cast<MosquittoLink*>(self);
  std::lock_guard lock(link->mutex_);
  if (link->connected_) link->downSince_ = std::chrono::steady_clock::now();
  link->connected_ = false;
  link->settled_.notify_all();
}

void MosquittoLink::acknowledged(mosquitto*, void* self, int) {
  auto* link = static_cast<MosquittoLink*>(self);
  std::lock_guard lock(link->mutex_);
  if (link->unacknowledged_ > 0) --link->unacknowledged_;
  if (link->unacknowledged_ == 0) link->resending_ = false;
  link->handOverLocked();
}

void MosquittoLink::close() {
  if (!client_) return;
  bool settled = false;
  {
    std::unique_lock lock(mutex_);
    if (connected_) {
      queue_.push(session_.will);
      handOverLocked();
      settled = settled_.wait_for(lock, closeWait, [this] { return !connected_ || (queue_.empty() && unacknowledged_ == 0); }) &&
                connected_;
    }
  }
  {
    std::lock_guard lock(stopMutex_);
    gracefulUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    stop_.store(settled ? Stop::Graceful : Stop::Now);
  }
  stopWake_.notify_all();
  if (settled) {
    // Said "offline" ourselves: a clean goodbye, which the network thread sends.
    mosquitto_disconnect(client_);
  } else if (const int fd = mosquitto_socket(client_); fd >= 0) {
    // Cut without a goodbye, so that the broker publishes the last will; this also wakes the
    // network thread from its wait.
    ::shutdown(fd, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
  mosquitto_destroy(client_);
  client_ = nullptr;
}

}  // namespace modules::framework
