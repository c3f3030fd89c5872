#pragma once
// A mosquitto broker of the test's own on a free loopback port (its configuration, password
// file and persistence in the test's folder, so no system broker is needed or touched), and
// a subscriber on it through libmosquitto.

#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program.h"

namespace testing_support {

// A port nobody listens on now; the broker takes it a moment later.
inline int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline bool acceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

class MqttBroker {
 public:
  // `users`: user and password pairs; none lets anyone in. With `tls`, a second listener
  // takes TLS connections (tlsPort()) with a certificate for 127.0.0.1 signed by caFile().
  explicit MqttBroker(std::filesystem::path dir, std::vector<std::pair<std::string, std::string>> users = {},
                      bool tls = false)
      : dir_(std::move(dir)), port_(freeLoopbackPort()) {
    std::filesystem::create_directories(dir_ / "db");
    std::ofstream conf(dir_ / "mosquitto.conf");
    // Per-listener settings (the password file among them) apply to every listener.
    conf << "per_listener_settings false\n";
    conf << "listener " << port_ << " 127.0.0.1\n";
    if (tls) {
      tlsPort_ = freeLoopbackPort();
      makeCertificates();
      conf << "listener " << tlsPort_ << " 127.0.0.1\n"
           << "cafile " << caFile().string() << "\ncertfile " << (dir_ / "server.crt").string() << "\nkeyfile "
           << (dir_ / "server.key").string() << "\n";
    }
    conf
         << "persistence true\npersistence_location " << (dir_ / "db").string() << "/\n"
         << "log_dest stderr\nlog_type error\nlog_type warning\n";
    // Run as root, the broker would change to its own user and lose its folder.
    if (::getuid() == 0) conf << "user root\n";
    if (users.empty()) {
      conf << "allow_anonymous true\n";
    } else {
      const std::filesystem::path passwords = dir_ / "passwords";
      for (const auto& [user, password] : users) {
        // mosquitto_passwd writes the hashes; the test's passwords are no secret.
        const std::string cmd = "mosquitto_passwd -b " + std::string(std::filesystem::exists(passwords) ? "" : "-c ") +
                                passwords.string() + " " + user + " " + password;
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("mosquitto_passwd failed");
      }
      conf << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
    }
    conf.close();
    start();
  }
  ~MqttBroker() { stop(); }

  int port() const { return port_; }
  int tlsPort() const { return tlsPort_; }
  std::filesystem::path caFile() const { return dir_ / "ca.crt"; }
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

  // True when it listens.
  bool start() {
    program_ = std::make_unique<Program>("/usr/sbin/mosquitto", std::vector<std::string>{"-c", (dir_ / "mosquitto.conf").string()},
                                         std::map<std::string, std::string>{}, dir_);
    for (int i = 0; i < 500; ++i) {
      if (acceptsConnections(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // As a service manager stops it: its sessions and retained messages are saved.
  void stop() {
    if (!program_) return;
    program_->terminate();
    program_->wait(10000);
    program_.reset();
  }
  std::string err() const { return program_ ? program_->err() : std::string(); }
  pid_t pid() const { return program_ ? program_->pid() : -1; }

 private:
  // A throwaway CA and a server certificate for 127.0.0.1 it signed.
  void makeCertificates() {
    const std::string d = dir_.string();
    const std::string cmd =
        "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj /CN=vantor-test-ca"
        " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext"
        " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 -extfile san.ext"
        " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificates");
  }

  std::filesystem::path dir_;
  int port_;
  int tlsPort_ = 0;
  std::unique_ptr<Program> program_;
};

struct Received {
  std::string topic;
  std::string payload;
  bool retain = false;
};

// Subscribes to `filters` at QoS 1 and keeps what arrives. With `persistent`, its session
// outlives a broker restart (the broker keeps what arrives meanwhile for it).
class MqttSubscriber {
 public:
  MqttSubscriber(int port, std::vector<std::string> filters, const std::string& id, bool persistent = false,
                 const std::string& user = {}, const std::string& password = {})
      : filters_(std::move(filters)) {
    mosquitto_lib_init();
    client_ = mosquitto_new(id.c_str(), !persistent, this);
    if (!user.empty()) mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    mosquitto_connect_callback_set(client_, [](mosquitto* m, void* self, int rc) {
      if (rc != 0) return;
      for (const std::string& f : static_cast<MqttSubscriber*>(self)->filters_) mosquitto_subscribe(m, nullptr, f.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<MqttSubscriber*>(self);
      std::lock_guard lock(s->mutex_);
      ++s->subscribed_;
    });
    mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* s = static_cast<MqttSubscriber*>(self);
      std::lock_guard lock(s->mutex_);
      s->messages_.push_back({m->topic, std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                              m->retain});
    });
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
  }
  ~MqttSubscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }

  std::vector<Received> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<Received> on(const std::string& topic) const {
    std::vector<Received> out;
    for (const Received& r : messages())
      if (r.topic == topic) out.push_back(r);
    return out;
  }
  // Waits up to `ms` until `done` holds of what arrived.
  bool waitUntil(const std::function<bool(const MqttSubscriber&)>& done, int ms = 10000) const {
    for (int waited = 0; waited < ms; waited += 10) {
      if (done(*this)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done(*this);
  }
  bool waitSubscribed(int ms = 10000) const {
    return waitUntil([n = filters_.size()](const MqttSubscriber& s) {
      std::lock_guard lock(s.mutex_);
      return s.subscribed_ >= n;
    }, ms);
  }

 private:
  std::vector<std::string> filters_;
  mosquitto* client_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Received> messages_;
  std::size_t subscribed_ = 0;
};

}  // namespace testing_support
