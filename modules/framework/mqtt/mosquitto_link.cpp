#include "modules/framework/mqtt/mosquitto_link.h"

#include <mosquitto.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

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
// The longest the network thread sleeps; the client's keep-alive runs at least this often.
constexpr int kPollMs = 1000;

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
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  client_ = wakeFd_ >= 0 ? mosquitto_new(session_.clientId.c_str(), true, this) : nullptr;
  if (!client_) {
    if (notice_) notice_("MQTT: no client could be made; the readings are not published");
    return;
  }
  mosquitto_connect_callback_set(client_, &MosquittoLink::connected);
  mosquitto_publish_callback_set(client_, &MosquittoLink::acknowledged);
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
  thread_ = std::thread([this] { run(); });
}

void MosquittoLink::publish(MqttMessage message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push(std::move(message));
    dropped_ += queue_.takeDropped();
    noticeLocked();
  }
}

void MosquittoLink::flush() {
  if (client_) wake();
}

void MosquittoLink::wake() {
  const std::uint64_t one = 1;
  // A counter that is already due wakes the thread as well: a failed write loses nothing.
  (void)!::write(wakeFd_, &one, sizeof one);
}

void MosquittoLink::noticeLocked() {
  if (!notice_) return;
  if (reconnected_) {
    reconnected_ = false;
    if (dropped_ > 0) {
      notice_("MQTT: publishing to " + settings_.url + " again; " + std::to_string(dropped_) +
              " older readings were dropped (ten minutes of them wait for the broker)");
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

void MosquittoLink::run() {
  // A broker that is not there yet is not an error: the loop below keeps trying.
  int rc = mosquitto_connect_async(client_, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
  bool goodbye = false;
  for (;;) {
    const Stop stop = stop_.load();
    if (stop == Stop::Now) break;
    if (stop == Stop::Graceful) {
      if (!goodbye) {
        // The "offline" status is acknowledged: a clean goodbye, so no last will.
        mosquitto_disconnect(client_);
        goodbye = true;
      }
      if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0 || std::chrono::steady_clock::now() > gracefulUntil_) break;
    } else if (rc != MOSQ_ERR_SUCCESS) {
      {
        std::lock_guard lock(mutex_);
        connectionLostLocked();
      }
      {
        std::unique_lock lock(stopMutex_);
        stopWake_.wait_for(lock, std::chrono::seconds(reconnectDelay_), [this] { return stop_.load() != Stop::No; });
      }
      if (stop_.load() != Stop::No) break;
      reconnectDelay_ = std::min(reconnectDelay_ * 2, kMaxReconnectDelay);
      rc = mosquitto_reconnect(client_);
      continue;
    }
    const int socket = mosquitto_socket(client_);
    if (socket < 0) {
      rc = MOSQ_ERR_NO_CONN;
      continue;
    }
    pollfd fds[2] = {{socket, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0},
                     {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, kPollMs) < 0) continue;  // a signal: look again
    if (fds[1].revents & POLLIN) {
      std::uint64_t n = 0;
      (void)!::read(wakeFd_, &n, sizeof n);
      std::lock_guard lock(mutex_);
      handOverLocked();
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) rc = mosquitto_loop_read(client_, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client_)) rc = mosquitto_loop_write(client_, 1);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(client_);
  }
}

void MosquittoLink::connectionLostLocked() {
  if (connected_) downSince_ = std::chrono::steady_clock::now();
  connected_ = false;
  settled_.notify_all();
}

void MosquittoLink::handOverLocked() {
  while (connected_ && !resending_ && unacknowledged_ < kWindow) {
    std::optional<MqttMessage> m = queue_.pop();
    if (!m) break;
    const QByteArray payload = m->text();
    const int rc = mosquitto_publish(client_, nullptr, m->topic.c_str(), static_cast<int>(payload.size()),
                                     payload.constData(), 1, m->retain);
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
    // The broker closes the connection; the network thread tries again after its back-off.
    link->refusal_ = mosquitto_connack_string(rc);
    return;
  }
  link->connected_ = true;
  link->reconnectDelay_ = 1;
  link->refusal_.clear();
  link->reconnected_ = true;
  link->outageNoticed_ = false;
  link->resending_ = link->unacknowledged_ > 0;
  for (const MqttMessage& m : link->session_.announcements) {
    if (mosquitto_publish(link->client_, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()), m.payload.constData(),
                          1, m.retain) == MOSQ_ERR_SUCCESS)
      ++link->unacknowledged_;
  }
  link->handOverLocked();
}

void MosquittoLink::acknowledged(mosquitto*, void* self, int) {
  auto* link = static_cast<MosquittoLink*>(self);
  std::lock_guard lock(link->mutex_);
  if (link->unacknowledged_ > 0) --link->unacknowledged_;
  if (link->unacknowledged_ == 0) link->resending_ = false;
  link->handOverLocked();
}

void MosquittoLink::close() {
  if (!client_) {
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    return;
  }
  bool settled = false;
  {
    std::unique_lock lock(mutex_);
    if (connected_) {
      queue_.push(session_.will);
      lock.unlock();
      wake();
      lock.lock();
      settled = settled_.wait_for(lock, closeWait, [this] { return !connected_ || (queue_.empty() && unacknowledged_ == 0); }) &&
                connected_;
    }
  }
  {
    std::lock_guard lock(stopMutex_);
    gracefulUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Without a goodbye the connection is cut when the client is destroyed, and the broker
    // publishes the last will.
    stop_.store(settled ? Stop::Graceful : Stop::Now);
  }
  stopWake_.notify_all();
  wake();
  if (thread_.joinable()) thread_.join();
  mosquitto_destroy(client_);
  client_ = nullptr;
  ::close(wakeFd_);
  wakeFd_ = -1;
}

}  // namespace modules::framework
