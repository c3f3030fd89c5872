#include "sim/bus_port.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/hid/bus_folder.h"
#include "platform/hid/sim_wire.h"

namespace sim {
namespace wire = platform::hid::simwire;
using platform::Fault;
using platform::Status;

namespace {

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// A socket left by a simulator that died: nobody accepts on it any more.
bool isStale(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool stale = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 && errno == ECONNREFUSED;
  ::close(fd);
  return stale;
}

}  // namespace

Status prepareBus(const std::string& folder) {
  if (Status st = platform::hid::prepareBusFolder(folder); !st) return st;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* de = ::readdir(d)) {
      const std::string name = de->d_name;
      std::uint16_t v, p;
      const std::string path = folder + "/" + name;
      const bool ours = wire::parseSocketName(name, v, p) || name.rfind(".plug-", 0) == 0;
      // Unlinking a stale socket is tidying up; if it fails the name is merely not reused.
      if (ours && isStale(path)) (void)::unlink(path.c_str());
    }
    ::closedir(d);
  }
  return Status::success();
}

Status BusPort::open(platform::FdWatcher& watcher, PluggedDevice& device, const std::string& folder,
                     std::uint64_t plugNumber, std::size_t inputQueue, std::unique_ptr<InstrumentPort>& out) {
  std::unique_ptr<BusPort> port(new BusPort(watcher, device, inputQueue));
  std::string path;
  for (int n = 1;; ++n) {
    path = folder + "/" + wire::socketName(device.vendorId(), device.productId(), device.serialNumber() + "-" + std::to_string(n));
    if (!exists(path)) break;
  }
  // Bound under a hidden name and renamed once listening, so a watcher of the folder never
  // finds a socket that refuses it.
  const std::string temp = folder + "/.plug-" + std::to_string(::getpid()) + "-" + std::to_string(plugNumber);
  sockaddr_un addr;
  if (!fillAddress(path, addr) || !fillAddress(temp, addr))
    return Status::fail(Fault::TooLarge, "bus folder path too long for a socket: " + folder);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Status::fromErrno("socket");
  (void)::unlink(temp.c_str());  // a leftover of an earlier run with our pid; absent normally
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 16) < 0 ||
      ::rename(temp.c_str(), path.c_str()) < 0) {
    Status st = Status::fromErrno(path);
    (void)::unlink(temp.c_str());
    ::close(fd);
    return st;
  }
  port->listenFd_ = fd;
  port->path_ = path;
  BusPort* p = port.get();
  watcher.watch(fd, [p] { p->accept(); });
  out = std::move(port);
  return Status::success();
}

BusPort::~BusPort() {
  // The name goes first: a watcher of the folder hears of the removal before the hang-up.
  (void)::unlink(path_.c_str());  // already gone if someone tidied the folder
  for (auto& c : connections_) {
    watcher_.unwatch(c.fd);
    ::close(c.fd);
  }
  watcher_.unwatch(listenFd_);
  ::close(listenFd_);
}

void BusPort::accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: no more waiting; other errors concern only that caller
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only the user who runs the simulator may talk to its instruments.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0 || cred.uid != ::geteuid()) {
      ::close(fd);
      continue;
    }
    wire::Hello hello{device_.vendorId(), device_.productId(), device_.productName(), device_.descriptor()};
    const auto bytes = wire::encode(hello);
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
      ::close(fd);
      continue;
    }
    connections_.push_back({fd, {}, {}});
    Connection& c = connections_.back();
    watcher_.watch(fd, [this, &c] { serve(c); });
  }
}

void BusPort::drop(int fd) {
  watcher_.unwatch(fd);
  ::close(fd);
  connections_.remove_if([fd](const Connection& c) { return c.fd == fd; });
}

void BusPort::serve(Connection& c) {
  std::uint8_t buf[wire::kMaxFrame];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0 || static_cast<std::size_t>(n) > sizeof buf || !answer(c, {buf, static_cast<std::size_t>(n)})) {
      drop(c.fd);  // closed by the client, or it broke the wire format
      return;
    }
  }
}

bool BusPort::answer(Connection& c, std::span<const std::uint8_t> bytes) {
  const wire::Frame frame = wire::decode(bytes);
  wire::Frame reply;
  auto sendOldest = [&](std::uint32_t seq) {
    const std::vector<std::uint8_t> report = std::move(c.queue.front());
    c.queue.pop_front();
    return sendInput(c, seq, report);
  };
  if (auto* f = std::get_if<wire::Read>(&frame)) {
    if (!c.queue.empty()) return sendOldest(f->seq);
    c.pendingRead = f->seq;  // answered by the next report
    return true;
  } else if (auto* f = std::get_if<wire::Poll>(&frame)) {
    if (!c.queue.empty()) return sendOldest(f->seq);
    reply = wire::Input{f->seq, {}};  // a POLL does not wait for the next report
  } else if (auto* f = std::get_if<wire::Write>(&frame)) {
    reply = wire::Done{f->seq, device_.takeOutput(f->report)};
  } else if (auto* f = std::get_if<wire::GetFeature>(&frame)) {
    reply = wire::Feature{f->seq, device_.featureReport(f->reportId, f->length)};
  } else if (auto* f = std::get_if<wire::SetFeature>(&frame)) {
    reply = wire::Done{f->seq, device_.takeFeature(f->report)};
  } else {
    return false;  // invalid, or a frame only the server sends
  }
  const auto out = wire::encode(reply);
  // The client reads every answer before its next request, so a full socket means a
  // client that stopped following the protocol.
  return ::send(c.fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
}

bool BusPort::sendInput(Connection& c, std::uint32_t seq, const std::vector<std::uint8_t>& report) {
  const auto bytes = wire::encode(wire::Frame{wire::Input{seq, report}});
  return ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
}

void BusPort::deliver(const std::vector<std::uint8_t>& report) {
  std::vector<int> broken;
  for (auto& c : connections_) {
    if (c.pendingRead) {
      const std::uint32_t seq = *c.pendingRead;
      c.pendingRead.reset();
      if (!sendInput(c, seq, report)) broken.push_back(c.fd);
    } else if (c.queue.size() < inputQueue_) {
      // hidraw drops the new report when a reader's queue is full; so does this bus.
      c.queue.push_back(report);
    }
  }
  for (int fd : broken) drop(fd);
}

}  // namespace sim
