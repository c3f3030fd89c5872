#include "platform/link/link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/link/frame.h"

namespace platform::link {
namespace {

struct Received {
  enum Kind { Frame, Again, Closed } kind = Closed;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t size = 0;
  bool truncated = false;
};

// One datagram. A datagram larger than any valid frame is reported as truncated so that
// nothing past the buffer is ever looked at.
Received receive(int fd) {
  Received r;
  r.buffer.reset(new std::uint8_t[kMaxFrame]);
  iovec iov{r.buffer.get(), kMaxFrame};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n < 0) {
    r.kind = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Received::Again : Received::Closed;
    return r;
  }
  if (n == 0) return r;  // orderly close
  r.kind = Received::Frame;
  r.size = static_cast<std::size_t>(n);
  r.truncated = (msg.msg_flags & MSG_TRUNC) != 0;
  return r;
}

bool sameUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

bool fillAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace

// ---- the link folder ----

Status prepareLinkDir(const std::filesystem::path& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return Status::fromErrno(dir.string());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Status::fromErrno(dir.string());
    if (::lstat(dir.c_str(), &st) != 0) return Status::fromErrno(dir.string());
  }
  if (!S_ISDIR(st.st_mode)) return Status::fail(Fault::Insecure, dir.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) return Status::fail(Fault::Insecure, dir.string() + " belongs to another user");
  if (st.st_mode & 077) return Status::fail(Fault::Insecure, dir.string() + " is open to other users");
  return Status::success();
}

Status resolveLinkDir(std::filesystem::path& out) {
  if (const char* d = std::getenv("VANTOR_LINK_DIR"); d && *d) {
    out = d;
  } else if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
    out = std::filesystem::path(r) / "vantor-usb";
  } else {
    out = "/tmp/vantor-usb-" + std::to_string(::geteuid());
  }
  return prepareLinkDir(out);
}

// ---- state ----

struct Link::Window {
  WindowId id = 0;
  std::string windowClass;
  std::string caption;
  std::string endpoint;
  int listenFd = -1;
  ino_t inode = 0;  // of the socket file we bound, so we never unlink a successor's
  Handler handler;
};

struct Link::ServerConn {
  int fd = -1;
  WindowId window = 0;
  std::uint64_t serial = 0;
  bool answering = false;  // its message's handler runs now
  bool watched = true;     // false while its next message must wait
};

// An outgoing connection carries one request at a time: the REPLY frame names no request,
// so a send made while another waits on the same window (a nested send) opens a second
// connection instead of guessing which reply is whose.
struct Link::ClientConn {
  int fd = -1;
  std::uint64_t serial = 0;
  std::string endpoint;
  Hello hello;
  bool busy = false;
};

Link::Link(std::filesystem::path dir, FdWatcher& watcher) : dir_(std::move(dir)), watcher_(watcher) {}

Link::~Link() {
  while (!windows_.empty()) unregisterWindow(windows_.begin()->first);
  while (!clients_.empty()) closeClient(clients_.begin()->first);
}

// ---- windows (server side) ----

Status Link::registerWindow(std::string_view windowClass, std::string_view caption, Handler handler,
                            WindowId* id) {
  if (!isValidClass(windowClass)) return Status::fail(Fault::BadData, "window class \"" + std::string(windowClass) + "\"");
  const std::string endpoint = endpointName(windowClass, caption);
  const auto path = dir_ / endpoint;
  sockaddr_un addr{};
  if (!fillAddress(path, addr)) return Status::fail(Fault::TooLarge, "socket path " + path.string());

  // The socket is bound under a private name and linked into place only once it listens: a
  // client that connected between bind() and listen() would be refused and take the endpoint
  // for one a crashed program left, and unlink it under a live window.
  const auto temp = dir_ / ("." + endpoint + "." + std::to_string(::getpid()) + "." + std::to_string(nextWindow_));
  sockaddr_un tempAddr{};
  if (!fillAddress(temp, tempAddr)) return Status::fail(Fault::TooLarge, "socket path " + temp.string());
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Status::fromErrno("socket");
  auto fail = [&](Status s) {
    ::close(fd);
    ::unlink(temp.c_str());
    return s;
  };
  ::unlink(temp.c_str());  // what an earlier process of the same id left
  if (::bind(fd, reinterpret_cast<sockaddr*>(&tempAddr), sizeof tempAddr) != 0 || ::listen(fd, 64) != 0)
    return fail(Status::fromErrno(temp.string()));
  // link() never replaces an endpoint: an existing one is either a live window of the same
  // class and caption, or what a crashed program left, which is replaced.
  for (int attempt = 0;; ++attempt) {
    if (::link(temp.c_str(), path.c_str()) == 0) break;
    if (errno != EEXIST || attempt > 0) return fail(Status::fromErrno(path.string()));
    int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live)
      return fail(Status::fail(Fault::Busy, "a window \"" + std::string(caption) + "\" of class " + std::string(windowClass)));
    ::unlink(path.c_str());
  }
  ::unlink(temp.c_str());
  auto w = std::make_unique<Window>();
  w->id = (static_cast<WindowId>(::getpid()) << 24) | nextWindow_++;
  w->windowClass = windowClass;
  w->caption = caption;
  w->endpoint = endpoint;
  w->listenFd = fd;
  w->handler = std::move(handler);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) w->inode = st.st_ino;
  const WindowId wid = w->id;
  windows_[wid] = std::move(w);
  watcher_.watch(fd, [this, wid] { onListenReadable(wid); });
  if (id) *id = wid;
  return Status::success();
}

void Link::setCaption(WindowId id, std::string_view caption) {
  if (auto it = windows_.find(id); it != windows_.end()) it->second->caption = caption;
}

void Link::unregisterWindow(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  Window& w = *it->second;
  std::vector<int> conns;
  for (const auto& [fd, c] : servers_)
    if (c->window == id) conns.push_back(fd);
  for (int fd : conns) closeServer(fd);
  watcher_.unwatch(w.listenFd);
  ::close(w.listenFd);
  const auto path = dir_ / w.endpoint;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && st.st_ino == w.inode) ::unlink(path.c_str());
  windows_.erase(it);
}

void Link::onListenReadable(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  for (;;) {
    int fd = ::accept4(it->second->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: accepted everything waiting; other errors: the client gave up
    if (!sameUid(fd)) {
      ::close(fd);
      continue;
    }
    const Window& w = *it->second;
    if (!sendFrame(fd, encodeHello({w.id, w.windowClass, w.caption}), nullptr)) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<ServerConn>();
    c->fd = fd;
    c->window = id;
    c->serial = nextSerial_++;
    servers_[fd] = std::move(c);
    watcher_.watch(fd, [this, fd] { onServerReadable(fd); });
  }
}

void Link::setWatched(ServerConn& c, bool on) {
  if (c.watched == on) return;
  c.watched = on;
  if (on) {
    const int fd = c.fd;
    watcher_.watch(fd, [this, fd] { onServerReadable(fd); });
  } else {
    watcher_.unwatch(c.fd);
  }
}

void Link::resumeHeldConnections() {
  if (nesting_ >= kMaxNesting) return;
  for (auto& [fd, c] : servers_)
    if (!c->answering) setWatched(*c, true);
}

void Link::onServerReadable(int fd) {
  auto it = servers_.find(fd);
  if (it == servers_.end()) return;
  if (it->second->answering || nesting_ >= kMaxNesting) {
    // Reached from an event loop that a handler runs: this connection's next message, or
    // any message this deep, waits until the handlers return. Until then the watcher must
    // not keep reporting it.
    setWatched(*it->second, false);
    return;
  }
  Received r = receive(fd);
  if (r.kind == Received::Again) return;
  if (r.kind == Received::Closed || r.truncated) {
    closeServer(fd);
    return;
  }
  Frame f = decode({r.buffer.get(), r.size});
  auto* cd = std::get_if<CopyData>(&f);
  if (!cd) {  // only COPYDATA travels towards a window
    closeServer(fd);
    return;
  }
  const std::uint64_t serial = it->second->serial;
  it->second->answering = true;
  auto w = windows_.find(it->second->window);
  std::int64_t result = 0;
  if (w != windows_.end() && w->second->handler) {
    Handler h = w->second->handler;  // the window may go away while its handler runs
    ++nesting_;
    try {
      result = h(Message{cd->dwData, cd->sender, cd->payload});
    } catch (const std::exception& e) {
      // Handlers report their own errors; one that escapes must still be answered, or the
      // sender would wait forever.
      std::fprintf(stderr, "link: handler failed: %s\n", e.what());
    }
    --nesting_;
  }
  // The connection may have been closed, and its descriptor reused, while the handler ran.
  auto again = servers_.find(fd);
  if (again != servers_.end() && again->second->serial == serial) {
    again->second->answering = false;
    // A sender waiting for its reply has room for it: it has this one request open. A full
    // queue means a peer that sends without reading; waiting for it would stall us.
    if (!sendFrame(fd, encodeReply(result), nullptr)) closeServer(fd);
  }
  resumeHeldConnections();
}

void Link::closeServer(int fd) {
  auto it = servers_.find(fd);
  if (it == servers_.end()) return;
  watcher_.unwatch(fd);
  ::close(fd);
  servers_.erase(it);
}

// ---- look-up and send (client side) ----

void Link::closeClient(std::uint64_t serial) {
  auto it = clients_.find(serial);
  if (it == clients_.end()) return;
  ::close(it->second->fd);
  clients_.erase(it);
}

Link::ClientConn* Link::existingClient(const std::string& endpoint, bool idleOnly) {
  std::vector<std::uint64_t> dead;
  ClientConn* found = nullptr;
  for (auto& [serial, c] : clients_) {
    if (c->endpoint != endpoint) continue;
    if (c->busy) {
      if (!idleOnly && !found) found = c.get();
      continue;
    }
    // Nothing may arrive on an idle connection: readable means closed or broken.
    pollfd p{c->fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 0) {
      dead.push_back(serial);
    } else if (!found || found->busy) {
      found = c.get();
    }
  }
  for (auto serial : dead) closeClient(serial);
  return found;
}

Link::ClientConn* Link::openClient(const std::string& endpoint, int helloTimeoutMs, Status* why) {
  auto fail = [&](Status s) -> ClientConn* {
    if (why) *why = std::move(s);
    return nullptr;
  };
  const auto path = dir_ / endpoint;
  sockaddr_un addr{};
  if (!fillAddress(path, addr)) return fail(Status::fail(Fault::TooLarge, "socket path " + path.string()));
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(Status::fromErrno("socket"));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == ECONNREFUSED) ::unlink(path.c_str());  // nobody listens: left by a crashed program
    return fail(Status::fromErrno(err, path.string()));
  }
  if (!sameUid(fd)) {
    ::close(fd);
    return fail(Status::fail(Fault::NoAccess, path.string()));
  }
  if (waitFor(fd, POLLIN, false, Deadline(helloTimeoutMs), [] { return true; }) <= 0) {
    ::close(fd);
    return fail(Status::fail(Fault::Timeout, path.string()));
  }
  Received r = receive(fd);
  Frame f = r.kind == Received::Frame && !r.truncated ? decode({r.buffer.get(), r.size}) : Frame{Invalid{}};
  auto* hello = std::get_if<Hello>(&f);
  if (!hello) {
    ::close(fd);
    return fail(Status::fail(r.kind == Received::Frame ? Fault::Protocol : Fault::PeerGone, path.string()));
  }
  auto c = std::make_unique<ClientConn>();
  c->fd = fd;
  c->serial = nextSerial_++;
  c->endpoint = endpoint;
  c->hello = *hello;
  ClientConn* raw = c.get();
  clients_[raw->serial] = std::move(c);
  return raw;
}

std::optional<Peer> Link::connectTo(const std::string& endpoint, int helloTimeoutMs, Status* why) {
  ClientConn* c = existingClient(endpoint, false);
  if (!c) c = openClient(endpoint, helloTimeoutMs, why);
  if (!c) return std::nullopt;
  return Peer{endpoint, c->hello.windowId, c->hello.windowClass, c->hello.caption};
}

std::optional<Peer> Link::find(std::string_view windowClass, std::string_view caption, int helloTimeoutMs,
                               Status* why) {
  Status ignored;
  if (!why) why = &ignored;
  *why = Status::fail(Fault::NotFound, std::string(caption));
  if (!isValidClass(windowClass)) return std::nullopt;
  auto peer = connectTo(endpointName(windowClass, caption), helloTimeoutMs, why);
  if (!peer) return std::nullopt;
  if (peer->windowClass != windowClass || peer->caption != caption) {
    *why = Status::fail(Fault::NotFound, std::string(caption));
    return std::nullopt;
  }
  *why = Status::success();
  return peer;
}

std::optional<Peer> Link::findClass(std::string_view windowClass) {
  if (!isValidClass(windowClass)) return std::nullopt;
  const std::string prefix = std::string(windowClass) + ".";
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
    std::string name = e.path().filename().string();
    if (name.size() == prefix.size() + 16 && name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    auto peer = connectTo(name, kHelloTimeoutMs, nullptr);
    if (peer && peer->windowClass == windowClass) return peer;
  }
  return std::nullopt;
}

Status Link::send(const Peer& to, std::uint64_t dwData, std::span<const std::uint8_t> payload, WindowId from,
                  std::int64_t* result, int timeoutMs) {
  if (payload.size() > kMaxPayload)
    return Status::fail(Fault::TooLarge, std::to_string(payload.size()) + " bytes for a link message (at most " +
                                             std::to_string(kMaxPayload) + ")");
  const Deadline deadline(timeoutMs);
  Status why = Status::fail(Fault::NotFound, to.caption);
  ClientConn* c = existingClient(to.endpoint, true);
  if (!c) c = openClient(to.endpoint, timeoutMs < 0 ? kHelloTimeoutMs : timeoutMs, &why);
  if (!c) return why;
  if (c->hello.windowId != to.id) return Status::fail(Fault::NotFound, to.caption);  // another window took the name
  const int fd = c->fd;
  const std::uint64_t serial = c->serial;
  c->busy = true;
  // A nested send may find this connection dead and close it while we wait.
  const std::function<bool()> open = [&] { return clients_.count(serial) != 0; };
  // A failed send closes its connection: after a time-out the reply may still come, and it
  // must not be read as the answer to a later request.
  auto finish = [&](Status s) {
    if (!s.ok()) {
      closeClient(serial);
    } else if (auto it = clients_.find(serial); it != clients_.end()) {
      it->second->busy = false;
    }
    return s;
  };
  if (Status s = sendFrame(fd, encodeCopyData(dwData, from, payload), &open, deadline); !s) return finish(s);
  for (;;) {
    const int ready = waitFor(fd, POLLIN, true, deadline, open);
    if (ready < 0) return finish(Status::fail(Fault::PeerGone, to.caption));
    if (ready == 0) return finish(Status::fail(Fault::Timeout, to.caption));
    Received r = receive(fd);
    if (r.kind == Received::Again) continue;
    Frame f = r.kind == Received::Frame && !r.truncated ? decode({r.buffer.get(), r.size}) : Frame{Invalid{}};
    if (auto* reply = std::get_if<Reply>(&f)) {
      if (result) *result = reply->result;
      return finish(Status::success());
    }
    return finish(Status::fail(r.kind == Received::Frame ? Fault::Protocol : Fault::PeerGone, to.caption));
  }
}

Status Link::sendFrame(int fd, const std::vector<std::uint8_t>& frame, const std::function<bool()>* stillOpen,
                       const Deadline& deadline) {
  for (;;) {
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return Status::success();
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Status::fromErrno("link send");
    if (!stillOpen) return Status::fail(Fault::Busy, "link send");
    // The peer's queue is full: it is busy, not gone. Wait for room, answering our own
    // endpoints meanwhile, because the peer may be waiting on us.
    const int ready = waitFor(fd, POLLOUT, true, deadline, *stillOpen);
    if (ready < 0) return Status::fail(Fault::PeerGone, "link send");
    if (ready == 0) return Status::fail(Fault::Timeout, "link send");
  }
}

int Link::waitFor(int fd, short events, bool dispatchMessages, const Deadline& deadline,
                  const std::function<bool()>& stillOpen) {
  std::vector<pollfd> fds;
  std::vector<WindowId> listenOwner;
  for (;;) {
    if (!stillOpen()) return -1;
    fds.clear();
    listenOwner.clear();
    fds.push_back({fd, events, 0});
    for (const auto& [id, w] : windows_) {
      fds.push_back({w->listenFd, POLLIN, 0});
      listenOwner.push_back(id);
    }
    const std::size_t firstServer = fds.size();
    if (dispatchMessages && nesting_ < kMaxNesting)
      for (const auto& [sfd, c] : servers_)
        if (!c->answering) fds.push_back({sfd, POLLIN, 0});

    const int n = ::poll(fds.data(), fds.size(), deadline.remainingMs());
    if (n < 0 && errno != EINTR) return -1;
    if (fds[0].revents) return 1;
    // Time is up even while other connections keep us busy.
    if (deadline.expired()) return 0;
    for (std::size_t i = 1; i < firstServer; ++i)
      if (fds[i].revents) onListenReadable(listenOwner[i - 1]);
    for (std::size_t i = firstServer; i < fds.size(); ++i)
      if (fds[i].revents) onServerReadable(fds[i].fd);
  }
}

}  // namespace platform::link
