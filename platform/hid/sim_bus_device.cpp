/*
 * Implements RawHidDevice over a Unix SOCK_SEQPACKET socket to a simulated instrument, one simwire
 * frame per packet. connect() requires a HELLO frame before it hands the device out. Every request
 * takes a new sequence number from seq_. answer() reads frames until the one carrying that number
 * arrives, skipping replies to requests given up on, except that a late input report is queued in
 * early_ for the next readInput. After a malformed or unexpected frame, broken() closes the
 * socket, and every later call fails with DeviceGone.
 */
#include "platform/hid/sim_bus_device.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/deadline.h"
#include "platform/hid/wait_readable.h"

namespace platform::hid {
namespace {

// Writes, feature requests and POLLs have no caller-given time-out; a live simulator answers
// them at once, so this only bounds the wait on one that hangs.
constexpr int kRequestTimeoutMs = 3000;
// Bounds the wait for the HELLO frame that the simulator sends on accepting a connection.
constexpr int kHelloTimeoutMs = 3000;

}  // namespace

// sun_path needs room for the terminating NUL, which memcpy copies too. A missing socket file or
// nobody listening counts as DeviceGone. On any failure, d is destroyed and its socket closed.
Status SimBusDevice::connect(const std::string& path, std::unique_ptr<RawHidDevice>& out) {
  std::unique_ptr<SimBusDevice> d(new SimBusDevice);
  d->path_ = path;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return Status::fail(Fault::TooLarge, "socket path " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  d->fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (d->fd_ < 0) return Status::fromErrno("socket for " + path);
  if (::connect(d->fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    const int err = errno;
    if (err == ECONNREFUSED || err == ENOENT) return Status::fail(Fault::DeviceGone, path);
    return Status::fromErrno(err, path);
  }
  simwire::Frame f;
  if (Status st = d->receive(kHelloTimeoutMs, f); !st) return st;
  auto* hello = std::get_if<simwire::Hello>(&f);
  if (!hello) return Status::fail(Fault::Protocol, path + ": no HELLO from the simulated instrument");
  d->hello_ = std::move(*hello);
  out = std::move(d);
  return Status::success();
}

SimBusDevice::~SimBusDevice() {
  if (fd_ >= 0) ::close(fd_);
}

Status SimBusDevice::broken(const std::string& why) {
  // Nothing after a malformed frame can be trusted to line up: drop the connection.
  ::close(fd_);
  fd_ = -1;
  return Status::fail(Fault::Protocol, path_ + ": " + why);
}

// MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end the process. A
// seqpacket send carries the whole frame or fails.
Status SimBusDevice::send(const simwire::Frame& f) {
  if (fd_ < 0) return Status::fail(Fault::DeviceGone, path_);
  const auto bytes = simwire::encode(f);
  if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
    const int err = errno;
    if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) return Status::fail(Fault::DeviceGone, path_);
    return Status::fromErrno(err, path_);
  }
  return Status::success();
}

// MSG_TRUNC makes recv return the packet's real length even when it exceeds buf, which is how the
// next check spots an oversized frame. MSG_DONTWAIT is used because waitReadable has already
// waited. A length of 0 means the peer closed.
Status SimBusDevice::receive(int timeoutMs, simwire::Frame& out) {
  if (fd_ < 0) return Status::fail(Fault::DeviceGone, path_);
  if (Status st = waitReadable(fd_, timeoutMs, path_); !st) return st;
  std::uint8_t buf[simwire::kMaxFrame];
  const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_TRUNC | MSG_DONTWAIT);
  if (n == 0) return Status::fail(Fault::DeviceGone, path_);
  if (n < 0) {
    if (errno == EAGAIN || errno == EINTR) return Status::fail(Fault::Timeout, path_);
    if (errno == ECONNRESET) return Status::fail(Fault::DeviceGone, path_);
    return Status::fromErrno(path_);
  }
  if (static_cast<std::size_t>(n) > sizeof buf) return broken("oversized frame");
  out = simwire::decode({buf, static_cast<std::size_t>(n)});
  if (std::holds_alternative<simwire::Invalid>(out)) return broken("malformed frame");
  return Status::success();
}

// One deadline covers the whole loop, so each receive gets only the time left. Frames without a
// seq field count as 0.
Status SimBusDevice::answer(std::uint32_t seq, int timeoutMs, simwire::Frame& out) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    if (Status st = receive(deadline.remainingMs(), out); !st) return st;
    const std::uint32_t got = std::visit(
        [](const auto& f) -> std::uint32_t {
          // Checked at compile time for each alternative of the Frame variant.
          if constexpr (requires { f.seq; }) return f.seq;
          return 0;
        },
        out);
    if (got == seq) return Status::success();
    // The report for a READ or POLL whose caller gave up waiting: keep it for the next read,
    // within the bound of a hidraw reader's queue. Any other answer to a request given up on
    // is skipped.
    if (auto* in = std::get_if<simwire::Input>(&out); in && inputPending_ && got == *inputPending_) {
      inputPending_.reset();
      // Empty answers carry nothing and are dropped, and the queue is capped at 64 reports.
      if (!in->report.empty() && early_.size() < 64) early_.push_back(std::move(in->report));
    }
  }
}

// Returns queued early reports first. Otherwise it keeps at most one READ or POLL outstanding: a
// request whose answer timed out is waited on again by the next call instead of being sent anew.
Status SimBusDevice::readInput(std::vector<std::uint8_t>& report, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    if (!early_.empty()) {
      report = std::move(early_.front());
      early_.pop_front();
      return Status::success();
    }
    if (!inputPending_) {
      // A read that may not wait asks for what is already queued, and is answered at once.
      pendingIsPoll_ = deadline.remainingMs() == 0;
      // A time-out of 0 sends a POLL, whose answer is then awaited for up to kRequestTimeoutMs
      // rather than the caller's zero.
      inputPending_ = ++seq_;
      const simwire::Frame request =
          pendingIsPoll_ ? simwire::Frame{simwire::Poll{*inputPending_}} : simwire::Frame{simwire::Read{*inputPending_}};
      if (Status st = send(request); !st) {
        inputPending_.reset();
        return st;
      }
    }
    simwire::Frame f;
    const int waitMs = pendingIsPoll_ ? kRequestTimeoutMs : deadline.remainingMs();
    // On failure inputPending_ is kept, so the answer can still be matched later or queued by
    // answer().
    if (Status st = answer(*inputPending_, waitMs, f); !st) return st;  // still outstanding
    inputPending_.reset();
    auto* in = std::get_if<simwire::Input>(&f);
    // Only a POLL may be answered with an empty Input, meaning nothing was queued.
    if (!in || (in->report.empty() && !pendingIsPoll_)) return broken("READ or POLL answered with another frame");
    if (!in->report.empty()) {
      report = std::move(in->report);
      return Status::success();
    }
    // Nothing was queued. A POLL left over from a read given up on says nothing about a
    // caller that may still wait: it goes on with a READ.
    if (deadline.remainingMs() == 0) return Status::fail(Fault::Timeout, path_);
  }
}

// The simulator answers with Done carrying a negative errno on failure, so -EIO becomes EIO.
Status SimBusDevice::writeOutput(std::span<const std::uint8_t> report) {
  if (report.empty() || report.size() > simwire::kMaxReport) return Status::fail(Fault::TooLarge, path_);
  const std::uint32_t seq = ++seq_;
  if (Status st = send(simwire::Write{seq, {report.begin(), report.end()}}); !st) return st;
  simwire::Frame f;
  if (Status st = answer(seq, kRequestTimeoutMs, f); !st) return st;
  auto* done = std::get_if<simwire::Done>(&f);
  if (!done) return broken("WRITE answered with another frame");
  if (done->result < 0) return Status::fromErrno(-done->result, path_);
  return Status::success();
}

// The answer replaces report as the simulator gave it; its size is not checked against length.
Status SimBusDevice::getFeature(std::uint8_t reportId, std::size_t length, std::vector<std::uint8_t>& report) {
  if (length == 0 || length > simwire::kMaxReport) return Status::fail(Fault::TooLarge, path_);
  const std::uint32_t seq = ++seq_;
  if (Status st = send(simwire::GetFeature{seq, reportId, static_cast<std::uint16_t>(length)}); !st) return st;
  simwire::Frame f;
  if (Status st = answer(seq, kRequestTimeoutMs, f); !st) return st;
  auto* feature = std::get_if<simwire::Feature>(&f);
  if (!feature) return broken("GET_FEATURE answered with another frame");
  report = std::move(feature->report);
  return Status::success();
}

// Same exchange as writeOutput, with SET_FEATURE instead of WRITE.
Status SimBusDevice::setFeature(std::span<const std::uint8_t> report) {
  if (report.empty() || report.size() > simwire::kMaxReport) return Status::fail(Fault::TooLarge, path_);
  const std::uint32_t seq = ++seq_;
  if (Status st = send(simwire::SetFeature{seq, {report.begin(), report.end()}}); !st) return st;
  simwire::Frame f;
  if (Status st = answer(seq, kRequestTimeoutMs, f); !st) return st;
  auto* done = std::get_if<simwire::Done>(&f);
  if (!done) return broken("SET_FEATURE answered with another frame");
  if (done->result < 0) return Status::fromErrno(-done->result, path_);
  return Status::success();
}

}  // namespace platform::hid
