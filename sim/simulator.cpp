#include "sim/simulator.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

Simulator::Simulator(platform::FdWatcher& watcher, SimOptions options)
    : watcher_(watcher), options_(std::move(options)) {
  if (options_.secondMs < 1) options_.secondMs = 1;
}

Simulator::~Simulator() { unplugAll(); }

Status Simulator::start() {
  if (Status st = platform::hid::prepareBusFolder(options_.bus); !st) return st;
  if (DIR* d = ::opendir(options_.bus.c_str())) {
    while (dirent* de = ::readdir(d)) {
      const std::string name = de->d_name;
      std::uint16_t v, p;
      const std::string path = options_.bus + "/" + name;
      const bool ours = wire::parseSocketName(name, v, p) || name.rfind(".plug-", 0) == 0;
      // Unlinking a stale socket is tidying up; if it fails the name is merely not reused.
      if (ours && isStale(path)) (void)::unlink(path.c_str());
    }
    ::closedir(d);
  }
  return Status::success();
}

DateTime Simulator::now() const { return fromSeconds(toSeconds(options_.start) + seconds_); }

Status Simulator::plug(const PlugSpec& spec) {
  if (Status st = SimulatedInstrument::check(spec); !st) return st;
  Plugged p;
  const std::uint64_t seed = options_.seed * 0x9E3779B97F4A7C15ull + plugCount_;
  p.instrument = std::make_unique<SimulatedInstrument>(spec, seed, now());

  std::string path;
  for (int n = 1;; ++n) {
    path = options_.bus + "/" + wire::socketName(spec.vendorId, spec.productId, spec.serial + "-" + std::to_string(n));
    if (!exists(path)) break;
  }
  // Bound under a hidden name and renamed once listening, so a watcher of the folder never
  // finds a socket that refuses it.
  const std::string temp =
      options_.bus + "/.plug-" + std::to_string(::getpid()) + "-" + std::to_string(plugCount_);
  sockaddr_un addr;
  if (!fillAddress(path, addr) || !fillAddress(temp, addr))
    return Status::fail(Fault::TooLarge, "bus folder path too long for a socket: " + options_.bus);
  p.listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (p.listenFd < 0) return Status::fromErrno("socket");
  (void)::unlink(temp.c_str());  // a leftover of an earlier run with our pid; absent normally
  if (::bind(p.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(p.listenFd, 16) < 0 ||
      ::rename(temp.c_str(), path.c_str()) < 0) {
    Status st = Status::fromErrno(path);
    (void)::unlink(temp.c_str());
    ::close(p.listenFd);
    return st;
  }
  ++plugCount_;
  p.path = path;
  plugged_.push_back(std::move(p));
  Plugged& placed = plugged_.back();
  watcher_.watch(placed.listenFd, [this, &placed] { accept(placed); });
  return Status::success();
}

Simulator::Plugged* Simulator::lookup(const std::string& who) {
  for (auto& p : plugged_)
    if (p.instrument->serial() == who) return &p;
  const auto at = who.rfind('@');
  if (at == std::string::npos || at + 1 == who.size()) return nullptr;
  const std::string serial = who.substr(0, at);
  int n = 0;
  for (char c : who.substr(at + 1)) {
    if (c < '0' || c > '9' || n > 100000) return nullptr;
    n = n * 10 + (c - '0');
  }
  for (auto& p : plugged_)
    if (p.instrument->serial() == serial && --n == 0) return &p;
  return nullptr;
}

SimulatedInstrument* Simulator::find(const std::string& who) {
  Plugged* p = lookup(who);
  return p ? p->instrument.get() : nullptr;
}

std::vector<SimulatedInstrument*> Simulator::instruments() {
  std::vector<SimulatedInstrument*> out;
  for (auto& p : plugged_) out.push_back(p.instrument.get());
  return out;
}

int Simulator::connections(const std::string& who) {
  Plugged* p = lookup(who);
  return p ? static_cast<int>(p->connections.size()) : 0;
}

void Simulator::close(Plugged& p) {
  // The name goes first: a watcher of the folder hears of the removal before the hang-up.
  (void)::unlink(p.path.c_str());  // already gone if someone tidied the folder
  for (auto& c : p.connections) {
    watcher_.unwatch(c.fd);
    ::close(c.fd);
  }
  p.connections.clear();
  watcher_.unwatch(p.listenFd);
  ::close(p.listenFd);
  p.listenFd = -1;
}

Status Simulator::unplug(const std::string& who) {
  Plugged* p = lookup(who);
  if (!p) return Status::fail(Fault::NotFound, "no instrument " + who);
  close(*p);
  plugged_.remove_if([p](const Plugged& x) { return &x == p; });
  return Status::success();
}

void Simulator::unplugAll() {
  for (auto& p : plugged_) close(p);
  plugged_.clear();
}

void Simulator::accept(Plugged& p) {
  for (;;) {
    const int fd = ::accept4(p.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: no more waiting; other errors concern only that caller
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only the user who runs the simulator may talk to its instruments.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0 || cred.uid != ::geteuid()) {
      ::close(fd);
      continue;
    }
    const SimulatedInstrument& in = *p.instrument;
    wire::Hello hello{in.vendorId(), in.productId(), std::string(in.model().typeName), instrumentDescriptor()};
    const auto bytes = wire::encode(hello);
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
      ::close(fd);
      continue;
    }
    p.connections.push_back({fd, {}, {}});
    Connection& c = p.connections.back();
    watcher_.watch(fd, [this, &p, &c] { serve(p, c); });
  }
}

void Simulator::drop(Plugged& p, int fd) {
  watcher_.unwatch(fd);
  ::close(fd);
  p.connections.remove_if([fd](const Connection& c) { return c.fd == fd; });
}

void Simulator::serve(Plugged& p, Connection& c) {
  std::uint8_t buf[wire::kMaxFrame];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0 || static_cast<std::size_t>(n) > sizeof buf || !answer(p, c, {buf, static_cast<std::size_t>(n)})) {
      drop(p, c.fd);  // closed by the client, or it broke the wire format
      return;
    }
  }
}

bool Simulator::answer(Plugged& p, Connection& c, std::span<const std::uint8_t> bytes) {
  SimulatedInstrument& in = *p.instrument;
  const wire::Frame frame = wire::decode(bytes);
  wire::Frame reply;
  auto sendOldest = [&](std::uint32_t seq) {
    const InputReport report = c.queue.front();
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
    // Byte 0 is the report ID; this instrument numbers none of its reports.
    if (f->report[0] != 0 || f->report.size() != 1 + kCommandBytes) {
      reply = wire::Done{f->seq, -EINVAL};
    } else {
      CommandRecord cmd;
      std::copy(f->report.begin() + 1, f->report.end(), cmd.begin());
      in.command(cmd);
      reply = wire::Done{f->seq, static_cast<std::int32_t>(f->report.size())};
    }
  } else if (auto* f = std::get_if<wire::GetFeature>(&frame)) {
    const FeatureRecord rec = in.feature();
    wire::Feature out{f->seq, {0}};
    // Like hidraw, never more than asked for.
    const std::size_t n = std::min<std::size_t>(rec.size(), f->length > 0 ? f->length - 1 : 0);
    out.report.insert(out.report.end(), rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(n));
    if (in.faults.featureFails) out.report.clear();  // an instrument that stopped answering
    reply = std::move(out);
  } else if (auto* f = std::get_if<wire::SetFeature>(&frame)) {
    const int r = f->report[0] != 0 ? -EINVAL : in.setFeature(std::span(f->report).subspan(1));
    reply = wire::Done{f->seq, r < 0 ? r : r + 1};
  } else {
    return false;  // invalid, or a frame only the server sends
  }
  const auto out = wire::encode(reply);
  // The client reads every answer before its next request, so a full socket means a
  // client that stopped following the protocol.
  return ::send(c.fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
}

bool Simulator::sendInput(Connection& c, std::uint32_t seq, const InputReport& report) {
  wire::Input out{seq, {0}};
  out.report.insert(out.report.end(), report.begin(), report.end());
  const auto bytes = wire::encode(wire::Frame{std::move(out)});
  return ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
}

void Simulator::queueReport(Plugged& p, const InputReport& report) {
  std::vector<int> broken;
  for (auto& c : p.connections) {
    if (c.pendingRead) {
      const std::uint32_t seq = *c.pendingRead;
      c.pendingRead.reset();
      if (!sendInput(c, seq, report)) broken.push_back(c.fd);
    } else if (c.queue.size() < options_.inputQueue) {
      // hidraw drops the new report when a reader's queue is full; so does this bus.
      c.queue.push_back(report);
    }
  }
  for (int fd : broken) drop(p, fd);
}

void Simulator::tick() {
  ++seconds_;
  for (auto& p : plugged_) {
    p.instrument->second();
    queueReport(p, p.instrument->input());
  }
}

void Simulator::repeatReports() {
  for (auto& p : plugged_) queueReport(p, p.instrument->input());
}

std::int64_t Simulator::nextDueMs() const {
  return std::min((seconds_ + 1) * options_.secondMs, (repeats_ + 1) * reportIntervalMs());
}

void Simulator::advanceTo(std::int64_t elapsedMs) {
  for (;;) {
    const std::int64_t second = (seconds_ + 1) * options_.secondMs;
    const std::int64_t repeat = (repeats_ + 1) * reportIntervalMs();
    if (std::min(second, repeat) > elapsedMs) return;
    if (repeat < second) {
      ++repeats_;
      repeatReports();
    } else {
      // A new reading takes the place of a repeat due at the same moment.
      if (repeat == second) ++repeats_;
      tick();
    }
  }
}

void Simulator::advanceSeconds(std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) tick();
}

}  // namespace sim
