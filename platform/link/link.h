#pragma once
// The desktop link: findable windows and synchronous messages between the programs of one
// user, over one AF_UNIX/SOCK_SEQPACKET endpoint per window in a private folder.
//
// A window with class C and caption T listens at <dir>/C.<fnv1a64(T) in hex>. A client
// connects, the server checks the peer's uid and sends HELLO (its id, class and current
// caption); the client compares class and caption byte for byte. A send writes COPYDATA and
// waits for the REPLY on that connection; while it waits it dispatches COPYDATA arriving on
// this process's own endpoints (so handlers nest as window messages do) and nothing else.
// Connections are kept for later sends; a send nested inside another to the same window
// uses a connection of its own.
//
// Waiting: by default a send waits for its reply as long as the work takes (a memory
// download in the hub keeps its sender waiting for minutes), and a look-up waits up to 10 s
// for a HELLO. A caller that must not be held up by one stopped peer (the hub, relaying to
// its modules) gives a time-out instead: the send then fails with Timeout and its connection
// is closed, so that a late reply is never taken for the answer to a later request. A peer
// that dies ends any wait with a failure.
//
// No peer, however it behaves, can crash or exhaust the program: a connection's next
// message is not read while its previous one is being answered; nested dispatch stops at
// kMaxNesting levels (deeper messages wait until the nesting unwinds); and a peer that does
// not take its replies (its queue is full, which a peer waiting for its one reply never has)
// is closed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/deadline.h"
#include "platform/fd_watcher.h"
#include "platform/status.h"

namespace platform::link {

using WindowId = std::uint64_t;

struct Message {
  std::uint64_t dwData = 0;
  WindowId sender = 0;
  std::span<const std::uint8_t> payload;  // valid only during the handler: copy what you keep
};

// Returns the result the sender gets back.
using Handler = std::function<std::int64_t(const Message&)>;

// A window found by a look-up.
struct Peer {
  std::string endpoint;  // file name inside the link folder
  WindowId id = 0;
  std::string windowClass;
  std::string caption;  // as the window's HELLO gave it
};

// The link folder: $VANTOR_LINK_DIR, else $XDG_RUNTIME_DIR/vantor-usb, else
// /tmp/vantor-usb-<uid>; created with mode 0700 when missing. A folder owned by another
// user, open to group or others, or not a plain folder is refused (Fault::Insecure).
Status resolveLinkDir(std::filesystem::path& out);
// The same check for a given folder.
Status prepareLinkDir(const std::filesystem::path& dir);

class Link {
 public:
  static constexpr int kWaitForever = -1;
  static constexpr int kHelloTimeoutMs = 10000;
  // Handlers running inside one another, counting the outermost.
  static constexpr int kMaxNesting = 16;

  // `dir` must have passed prepareLinkDir. The watcher delivers readiness of the endpoints
  // between sends (QtFdWatcher in programs, PollFdWatcher in tests).
  Link(std::filesystem::path dir, FdWatcher& watcher);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Makes a window findable. Fails with Busy when a live window already has this class and
  // caption, with BadData for a class that is not letters, digits and '_'.
  Status registerWindow(std::string_view windowClass, std::string_view caption, Handler handler,
                        WindowId* id);
  // Later HELLOs carry the new caption; the endpoint keeps the name of the first caption.
  void setCaption(WindowId id, std::string_view caption);
  void unregisterWindow(WindowId id);

  // Nothing when no window answers with this class and caption; `why` then tells a window
  // that exists but did not greet within helloTimeoutMs (Timeout) from one that is absent.
  std::optional<Peer> find(std::string_view windowClass, std::string_view caption,
                           int helloTimeoutMs = kHelloTimeoutMs, Status* why = nullptr);
  // The first window of the class, in the order of the endpoint names.
  std::optional<Peer> findClass(std::string_view windowClass);

  // Synchronous send; `result` receives the peer handler's return value. With a time-out
  // (milliseconds for writing the request and getting the reply) a peer that does not
  // answer in time fails the send with Timeout.
  Status send(const Peer& to, std::uint64_t dwData, std::span<const std::uint8_t> payload, WindowId from,
              std::int64_t* result = nullptr, int timeoutMs = kWaitForever);

  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct Window;
  struct ServerConn;
  struct ClientConn;

  void onListenReadable(WindowId id);
  void onServerReadable(int fd);
  void setWatched(ServerConn& c, bool on);
  // Lets the watcher report the connections held back while handlers ran.
  void resumeHeldConnections();
  void closeServer(int fd);
  void closeClient(std::uint64_t serial);
  // A live connection to the endpoint; with idleOnly one that carries no request now.
  ClientConn* existingClient(const std::string& endpoint, bool idleOnly);
  ClientConn* openClient(const std::string& endpoint, int helloTimeoutMs, Status* why);
  std::optional<Peer> connectTo(const std::string& endpoint, int helloTimeoutMs, Status* why);
  // Waits until `fd` reports `events` or the deadline passes, accepting connections to this
  // process's windows meanwhile and, with `dispatchMessages`, running their handlers.
  // 1: ready; 0: time ran out; -1: `stillOpen` turned false or poll failed.
  int waitFor(int fd, short events, bool dispatchMessages, const Deadline& deadline,
              const std::function<bool()>& stillOpen);
  // Without `stillOpen` a full queue fails at once instead of waiting.
  Status sendFrame(int fd, const std::vector<std::uint8_t>& frame, const std::function<bool()>* stillOpen,
                   const Deadline& deadline = Deadline(kWaitForever));

  std::filesystem::path dir_;
  FdWatcher& watcher_;
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  std::map<int, std::unique_ptr<ServerConn>> servers_;
  std::map<std::uint64_t, std::unique_ptr<ClientConn>> clients_;  // by serial
  std::uint64_t nextSerial_ = 1;
  std::uint32_t nextWindow_ = 1;
  int nesting_ = 0;  // handlers running now
};

}  // namespace platform::link
