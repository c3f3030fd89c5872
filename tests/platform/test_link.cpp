/*
 * Tests the link that lets program windows find and message each other through Unix
 * sequenced-packet sockets in a shared folder. The pure functions come first: frame encoding and
 * decoding with their size limits, endpoint names from a class and a hashed caption, and
 * class-name checks. The LinkTest cases then run Link between forked ChildProcess sides, using
 * Signal to order start-up. Each side drives its Link either by turning PollFdWatcher::runOnce or
 * through a Qt event loop. The cases cover replies sent from inside handlers, look-ups, stale
 * socket files, malformed or flooding peers, nesting limits, time-outs and folder permissions.
 */
#include "platform/link/link.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/link/frame.h"
#include "platform/qt_fd_watcher.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::link;
using testing_support::ChildProcess;
using testing_support::Signal;
using testing_support::TempDir;

namespace {

// With the default trailing NUL, "bump!" becomes 6 bytes and "ok" 3, which is why the size-echoing
// handler later answers 3.
std::vector<std::uint8_t> bytesOf(std::string_view s, bool withNul = true) {
  std::vector<std::uint8_t> v(s.begin(), s.end());
  if (withNul) v.push_back(0);
  return v;
}

std::string textOf(std::span<const std::uint8_t> p) {
  // Building a std::string from c_str() stops at the first NUL, so the sender's terminator and
  // anything after it are dropped.
  return std::string(p.begin(), p.end()).c_str();  // up to the first NUL
}

// Serves the link until `done` or the time limit; for the child side of a test.
void serve(PollFdWatcher& w, const bool& done, int limitMs = 10000) {
  // Each runOnce waits at most 20 ms, so `waited` is an upper bound on the time spent: the default
  // 10000 allows at most 500 turns. `done` is read by reference, so a handler that sets it ends
  // the loop after the current turn.
  for (int waited = 0; !done && waited < limitMs; waited += 20) w.runOnce(20);
}

int rawConnect(const fs::path& path) {
  // A raw socket that bypasses Link, so a test can send hand-made frames; sequenced packets keep
  // each send as one frame.
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The value-initialised address and the size minus one keep sun_path NUL-terminated even for a
  // long path.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The hub's window, answering each message with the number of messages it has handled.
void registerCountingHub(Link& link, int& calls) {
  // ASSERT in a void helper only returns from the helper. The handler answers the new count, so
  // the first message it handles gets 1.
  ASSERT_TRUE(
      link.registerWindow("TVantorUSB", "Vantor USB", [&calls](const Message&) -> std::int64_t { return ++calls; }, nullptr)
          .ok());
}

// Each LinkTest gets its own link folder inside a fresh TempDir.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path() / "link";
    ASSERT_TRUE(prepareLinkDir(dir).ok());
    // SIGALRM's default action ends the process, so the whole run stops with an error instead of
    // hanging.
    alarm(60);  // a hang is a failure, not a stuck test run
  }
  // Cancels the alarm so it cannot fire during a later test.
  void TearDown() override { alarm(0); }

  TempDir tmp;
  fs::path dir;
};

}  // namespace

TEST(LinkFrames, EncodeDecodeAndRejectMalformed) {
  const std::vector<std::uint8_t> payload(200, 0xAB);
  const auto hello = encodeHello({42, "TfrmHalden4", "Halden 4 #77 "});
  const auto copy = encodeCopyData(0x101, 9, payload);
  const auto reply = encodeReply(-5);

  auto h = std::get<Hello>(decode(hello));
  EXPECT_EQ(h.windowId, 42u);
  EXPECT_EQ(h.windowClass, "TfrmHalden4");
  EXPECT_EQ(h.caption, "Halden 4 #77 ");
  auto c = std::get<CopyData>(decode(copy));
  EXPECT_EQ(c.dwData, 0x101u);
  EXPECT_EQ(c.sender, 9u);
  EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), payload.begin(), payload.end()));
  EXPECT_EQ(std::get<Reply>(decode(reply)).result, -5);

  // Every cut-short or lengthened valid frame is invalid, as are unknown types and a
  // payload over the limit even when its length is honest.
  for (const auto* frame : {&hello, &copy, &reply}) {
    // Every strict prefix, from the empty frame up to one byte short, must decode as Invalid.
    for (std::size_t n = 0; n < frame->size(); ++n)
      EXPECT_TRUE(std::holds_alternative<Invalid>(decode({frame->data(), n}))) << n;
    auto longer = *frame;
    longer.push_back(0);
    EXPECT_TRUE(std::holds_alternative<Invalid>(decode(longer)));
  }
  // The first byte holds the frame type; 0, 4 and 255 are not accepted.
  for (std::uint8_t type : {0, 4, 255}) {
    auto bad = reply;
    bad[0] = type;
    EXPECT_TRUE(std::holds_alternative<Invalid>(decode(bad)));
  }
  // encodeCopyData still builds the oversized frame, so this checks that the decoder itself
  // enforces kMaxPayload; exactly kMaxPayload bytes still decodes.
  const std::vector<std::uint8_t> big(kMaxPayload + 1, 1);
  EXPECT_TRUE(std::holds_alternative<Invalid>(decode(encodeCopyData(1, 1, big))));
  EXPECT_TRUE(std::holds_alternative<CopyData>(decode(encodeCopyData(1, 1, {big.data(), kMaxPayload}))));
}

TEST(LinkFrames, EndpointNames) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
  EXPECT_EQ(endpointName("TfrmZephor", "a"), "TfrmZephor.af63dc4c8601ec8c");
  EXPECT_TRUE(isValidClass("TfrmHalden1000EC"));
  // Empty names and names containing a slash, a dot or a blank are refused.
  for (const char* bad : {"", "../x", "a.b", "a b", "T/x"}) EXPECT_FALSE(isValidClass(bad)) << bad;
}

TEST_F(LinkTest, TwoProcessesWithNestedReply) {
  Signal ready;
  // The child plays the hub. It quits on "quit" and exits with 3 if serve runs out of time first.
  ChildProcess hub([&] {
    PollFdWatcher w;
    Link link(dir, w);
    bool done = false;
    WindowId me = 0;
    Handler h = [&](const Message& m) -> std::int64_t {
      if (textOf(m.payload) == "quit") done = true;
      if (textOf(m.payload) != "bump!") return 0;
      // Answer inside the handler, as the hub answers "bump!" with the blocks.
      auto module = link.find("TfrmHalden4", "Halden 4 #77 ");
      if (!module) return -1;
      std::vector<std::uint8_t> block(200);
      for (int i = 0; i < 200; ++i) block[i] = static_cast<std::uint8_t>(i);
      // 7 and -2 let the parent tell a delivered block from a failed send.
      return link.send(*module, 1, block, me).ok() ? 7 : -2;
    };
    if (!link.registerWindow("TVantorUSB", "Vantor USB", h, &me).ok()) return 2;
    // Registration happens before the signal, so the parent's findClass is sure to see the hub.
    ready.raise();
    serve(w, done);
    return done ? 0 : 3;
  });
  ASSERT_TRUE(ready.wait());

  PollFdWatcher w;
  Link link(dir, w);
  std::vector<std::vector<std::uint8_t>> blocks;
  WindowId me = 0;
  ASSERT_TRUE(link.registerWindow("TfrmHalden4", "Halden 4 #77 ",
                                  [&](const Message& m) -> std::int64_t {
                                    // Only messages whose low byte of dwData is 1, as the hub's
                                    // block send uses, are kept.
                                    if ((m.dwData & 0xFF) == 1) blocks.emplace_back(m.payload.begin(), m.payload.end());
                                    return 0;
                                  },
                                  &me)
                  .ok());
  auto hubWindow = link.findClass("TVantorUSB");
  ASSERT_TRUE(hubWindow);
  EXPECT_EQ(hubWindow->caption, "Vantor USB");
  std::int64_t result = 0;
  // While this send waits for its result, the link must dispatch the hub's nested block to our
  // handler, otherwise both sides would wait on each other.
  ASSERT_TRUE(link.send(*hubWindow, 3, bytesOf("bump!"), me, &result).ok());
  EXPECT_EQ(result, 7);
  // The block was handled inside our own pending send.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size(), 200u);
  EXPECT_EQ(blocks[0][199], 199);
  // The connection is kept and reused.
  ASSERT_TRUE(link.send(*hubWindow, 3, bytesOf("quit"), me).ok());
  // Exit code 0 means the hub saw "quit" on the same connection before its serve limit.
  EXPECT_EQ(hub.wait(), 0);
}

TEST_F(LinkTest, LookupByExactCaptionAndByClass) {
  PollFdWatcher w;
  Link link(dir, w);
  WindowId a = 0, b = 0;
  ASSERT_TRUE(link.registerWindow("TfrmZephor", "Zephor #512 ", {}, &a).ok());
  ASSERT_TRUE(link.registerWindow("TfrmZephor", "Zephor #513 ", {}, &b).ok());

  EXPECT_FALSE(link.find("TfrmZephor", "Zephor #512"));   // one blank short
  EXPECT_FALSE(link.find("TfrmZephor", "Zephor #512  "));  // one blank more
  EXPECT_FALSE(link.find("TfrmHalden4", "Zephor #512 "));  // another class
  auto found = link.find("TfrmZephor", "Zephor #512 ");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, a);

  // With several windows of one class, findClass returns the one whose endpoint name sorts first.
  const std::string first = std::min(endpointName("TfrmZephor", "Zephor #512 "), endpointName("TfrmZephor", "Zephor #513 "));
  auto any = link.findClass("TfrmZephor");
  ASSERT_TRUE(any);
  EXPECT_EQ(any->endpoint, first);
  // A class name is matched whole; a prefix finds nothing.
  EXPECT_FALSE(link.findClass("TfrmZeph"));

  // A second live window of the same class and caption is refused.
  EXPECT_EQ(link.registerWindow("TfrmZephor", "Zephor #512 ", {}, nullptr).fault, Fault::Busy);
  link.unregisterWindow(a);
  // Unregistering removes the window's socket file from the folder.
  EXPECT_FALSE(fs::exists(dir / endpointName("TfrmZephor", "Zephor #512 ")));
  EXPECT_FALSE(link.find("TfrmZephor", "Zephor #512 "));
}

TEST_F(LinkTest, StaleEndpointIsRemoved) {
  const auto stale = dir / endpointName("TVantorUSB", "Vantor USB");
  {
    // What a crashed program leaves: a socket file nobody listens on.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, stale.c_str(), sizeof a.sun_path - 1);
    // bind creates the socket file, and closing without unlinking leaves it behind with no
    // listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
  }
  PollFdWatcher w;
  Link link(dir, w);
  EXPECT_FALSE(link.findClass("TVantorUSB"));
  // By the time findClass has failed, the stale file is gone from the folder.
  EXPECT_FALSE(fs::exists(stale));

  // A window whose name is taken by a stale file still registers.
  ChildProcess crashed([&] {
    PollFdWatcher cw;
    Link l(dir, cw);
    // The child registers and then kills itself with SIGKILL, so no clean-up runs and its socket
    // file stays.
    l.registerWindow("TVantorUSB", "Vantor USB", {}, nullptr);
    ::raise(SIGKILL);
    return 0;
  });
  crashed.wait();
  ASSERT_TRUE(fs::exists(stale));
  // Registering over the dead program's file still succeeds.
  EXPECT_TRUE(link.registerWindow("TVantorUSB", "Vantor USB", {}, nullptr).ok());
  EXPECT_TRUE(link.findClass("TVantorUSB"));
}

TEST_F(LinkTest, CrossedNestedSendsDoNotDeadlock) {
  // Each side pings the other kRounds times at the same moment, and each ping handler sends a pong
  // back from inside the handler.
  constexpr int kRounds = 50;
  Signal childReady, go;
  // dwData 0 marks a pong and 3 a ping; a handled ping answers 1 when its pong went through,
  // otherwise -1.
  auto run = [&](const char* mine, const char* theirs, bool isChild) -> int {
    PollFdWatcher w;
    Link link(dir, w);
    int pongs = 0;
    WindowId me = 0;
    Handler h = [&](const Message& m) -> std::int64_t {
      if (m.dwData == 0) {
        ++pongs;
        return 0;
      }
      // A ping: answer the sender from inside the handler.
      auto other = link.findClass(theirs);
      return other && link.send(*other, 0, bytesOf("pong"), me).ok() ? 1 : -1;
    };
    if (!link.registerWindow(mine, "x", h, &me).ok()) return 2;
    // The two signals make sure both windows are registered before either side looks for the
    // other.
    if (isChild) {
      childReady.raise();
      go.wait();
    } else {
      childReady.wait();
      go.raise();
    }
    auto other = link.findClass(theirs);
    if (!other) return 3;
    for (int i = 0; i < kRounds; ++i) {
      std::int64_t r = 0;
      // Any failed send or a ping result other than 1 ends the side with exit code 4.
      if (!link.send(*other, 3, bytesOf("ping"), me, &r).ok() || r != 1) return 4;
    }
    // Keep answering until the other side has had all its pongs.
    bool never = false;
    // `never` stays false, so serve ends only on its time limit. It runs 300 ms if every pong
    // already arrived, otherwise 2000 ms to let the rest come in.
    serve(w, never, pongs >= kRounds ? 300 : 2000);
    return pongs == kRounds ? 0 : 5;
  };
  ChildProcess child([&] { return run("TB", "TA", true); });
  EXPECT_EQ(run("TA", "TB", false), 0);
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(LinkTest, PeerKilledMidSendFails) {
  Signal ready;
  ChildProcess peer([&] {
    PollFdWatcher w;
    Link link(dir, w);
    // The handler kills its own process, so the send made to it loses its peer before any reply
    // arrives.
    link.registerWindow("TVantorUSB", "Vantor USB",
                        [](const Message&) -> std::int64_t {
                          ::raise(SIGKILL);
                          return 0;
                        },
                        nullptr);
    ready.raise();
    bool never = false;
    serve(w, never);
    return 0;
  });
  ASSERT_TRUE(ready.wait());
  PollFdWatcher w;
  Link link(dir, w);
  auto hub = link.findClass("TVantorUSB");
  ASSERT_TRUE(hub);
  Status s = link.send(*hub, 3, bytesOf("bump!"), 0);
  // The first send reports PeerGone, a second send also fails, and the dead window is no longer
  // found.
  EXPECT_EQ(s.fault, Fault::PeerGone);
  EXPECT_FALSE(link.send(*hub, 3, bytesOf("bump!"), 0).ok());
  EXPECT_FALSE(link.findClass("TVantorUSB"));
}

TEST_F(LinkTest, MalformedFramesCloseTheConnectionOnly) {
  PollFdWatcher w;
  Link link(dir, w);
  int calls = 0;
  registerCountingHub(link, calls);
  const auto endpoint = dir / endpointName("TVantorUSB", "Vantor USB");

  std::vector<std::uint8_t> lying = encodeCopyData(3, 0, bytesOf("0123456789"));
  // Byte 20 is overwritten so that the declared payload length no longer matches the bytes that
  // follow.
  lying[20] = 100;  // cbData claims 100 bytes, 11 follow
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
  };
  // Each case is a frame the window side must refuse, including a reply frame sent to a window
  // when no send is waiting for it.
  const Case cases[] = {
      {"short", {1, 0, 0}},
      {"unknown type", {9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"lying length", lying},
      {"oversized", std::vector<std::uint8_t>(kMaxFrame + 100, 1)},
      {"reply towards a window", encodeReply(1)},
  };
  for (const auto& c : cases) {
    // Every case uses a new connection, so a close caused by one case cannot hide the next.
    int fd = rawConnect(endpoint);
    ASSERT_GE(fd, 0) << c.name;
    // One turn lets the link accept the connection and send its HELLO, which the next recv takes
    // off the socket.
    w.runOnce(100);  // accept, HELLO
    std::vector<std::uint8_t> buf(kMaxFrame);
    ASSERT_GT(::recv(fd, buf.data(), buf.size(), 0), 0) << c.name;
    ASSERT_EQ(::send(fd, c.frame.data(), c.frame.size(), 0), static_cast<ssize_t>(c.frame.size())) << c.name;
    w.runOnce(100);
    // With MSG_DONTWAIT, a still-open connection would give -1 instead of 0; 0 means the link
    // closed it.
    EXPECT_EQ(::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT), 0) << c.name << ": connection not closed";
    ::close(fd);
  }
  // No malformed frame reached the handler.
  EXPECT_EQ(calls, 0);
  auto self = link.findClass("TVantorUSB");
  ASSERT_TRUE(self);
  std::int64_t r = 0;
  // The link still works after the bad peers: a send to its own window is handled and, being the
  // first message, answers 1.
  EXPECT_TRUE(link.send(*self, 3, bytesOf("x"), 0, &r).ok());
  EXPECT_EQ(r, 1);
}

TEST_F(LinkTest, OversizedPayloadFailsClearly) {
  PollFdWatcher w;
  Link link(dir, w);
  int calls = 0;
  registerCountingHub(link, calls);
  auto hub = link.findClass("TVantorUSB");
  ASSERT_TRUE(hub);
  std::vector<std::uint8_t> big(kMaxPayload + 1);
  // The send is refused with TooLarge, and the handler is never called.
  Status s = link.send(*hub, 1, big, 0);
  EXPECT_EQ(s.fault, Fault::TooLarge);
  // The description must contain the figure 65536.
  EXPECT_NE(describe(s).find("65536"), std::string::npos) << describe(s);
  EXPECT_EQ(calls, 0);
  // Removing one byte leaves exactly kMaxPayload, which is delivered.
  big.pop_back();
  EXPECT_TRUE(link.send(*hub, 1, big, 0).ok());
  EXPECT_EQ(calls, 1);
}

TEST_F(LinkTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child under another uid";
  PollFdWatcher w;
  Link link(dir, w);
  ASSERT_TRUE(link.registerWindow("TVantorUSB", "Vantor USB", {}, nullptr).ok());
  const auto endpoint = dir / endpointName("TVantorUSB", "Vantor USB");
  // Let the other user reach the socket at all, so that only the credential check stops it.
  ::chmod(tmp.path().c_str(), 0711);
  ::chmod(dir.c_str(), 0711);
  ::chmod(endpoint.c_str(), 0777);
  ChildProcess other([&] {
    // The child switches to uid and gid 65534; its exit codes say which step failed, and 0 means
    // the connection was closed without a HELLO.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    int fd = rawConnect(endpoint);
    if (fd < 0) return 3;
    std::vector<std::uint8_t> buf(kMaxFrame);
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    return n == 0 ? 0 : 4;  // closed without a HELLO
  });
  int rc = -1;
  // At most 100 turns of 50 ms serve the link while waiting for the child; poll gives a negative
  // value while the child still runs.
  for (int i = 0; i < 100; ++i) {
    w.runOnce(50);
    if ((rc = other.poll()) >= 0) break;
  }
  EXPECT_EQ(rc, 0);
  ::chmod(dir.c_str(), 0700);
}

TEST(LinkDir, RefusesFoldersOthersCouldUse) {
  TempDir tmp;
  const auto fresh = tmp.path() / "fresh";
  // A new folder is created with mode 0700.
  ASSERT_TRUE(prepareLinkDir(fresh).ok());
  struct stat st{};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const auto open = tmp.path() / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  const auto file = tmp.path() / "file";
  { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
  // A group- or world-readable folder and a plain file are both refused as Insecure, and the
  // description names the path.
  for (const auto& bad : {open, file}) {
    Status s = prepareLinkDir(bad);
    EXPECT_EQ(s.fault, Fault::Insecure) << bad;
    EXPECT_NE(describe(s).find(bad.string()), std::string::npos) << describe(s);
  }
  // Only root can give a folder to another owner (uid 65534); such a folder is refused with a
  // description mentioning another user.
  if (::geteuid() == 0) {
    const auto foreign = tmp.path() / "foreign";
    fs::create_directory(foreign);
    ::chmod(foreign.c_str(), 0700);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    Status s = prepareLinkDir(foreign);
    EXPECT_EQ(s.fault, Fault::Insecure);
    EXPECT_NE(describe(s).find("another user"), std::string::npos);
  }

  ::setenv("VANTOR_LINK_DIR", open.c_str(), 1);
  fs::path resolved;
  // resolveLinkDir takes the folder from VANTOR_LINK_DIR and reports the resolved path even when
  // it refuses it.
  EXPECT_EQ(resolveLinkDir(resolved).fault, Fault::Insecure);
  EXPECT_EQ(resolved, open);
  ::unsetenv("VANTOR_LINK_DIR");
}

TEST_F(LinkTest, MessagesArriveThroughTheQtEventLoop) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  // QtFdWatcher hands the link's sockets to the Qt event loop, so messages are handled inside
  // app.exec().
  QtFdWatcher w;
  Link link(dir, w);
  std::vector<std::string> texts;
  ASSERT_TRUE(link.registerWindow("TfrmHalden4", "Halden 4 #77 ",
                                  [&](const Message& m) -> std::int64_t {
                                    texts.push_back(textOf(m.payload));
                                    // After the third message the loop is quit; the single-shot
                                    // timer below bounds the wait to 10 s if fewer arrive.
                                    if (texts.size() == 3) app.quit();
                                    return 0;
                                  },
                                  nullptr)
                  .ok());
  ChildProcess hub([&] {
    PollFdWatcher cw;
    Link l(dir, cw);
    auto module = l.find("TfrmHalden4", "Halden 4 #77 ");
    if (!module) return 2;
    // The child sends three messages in order with its own poll watcher; the parent must receive
    // them in that order.
    for (const char* t : {"a", "b", "EXIT"})
      if (!l.send(*module, 3, bytesOf(t), 0).ok()) return 3;
    return 0;
  });
  QTimer::singleShot(10000, &app, &QCoreApplication::quit);
  app.exec();
  EXPECT_EQ(hub.wait(), 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "EXIT"}));
}

TEST_F(LinkTest, PeerThatNeverReadsItsRepliesIsClosedAndTheProgramGoesOn) {
  Signal ready;
  ChildProcess hub([&] {
    PollFdWatcher w;
    Link link(dir, w);
    // The hub answers each message with its payload size.
    if (!link.registerWindow("TVantorUSB", "Vantor USB", [](const Message& m) -> std::int64_t { return m.payload.size(); },
                             nullptr)
             .ok())
      return 2;
    ready.raise();
    bool never = false;
    serve(w, never, 30000);
    return 0;
  });
  ASSERT_TRUE(ready.wait());

  int fd = rawConnect(dir / endpointName("TVantorUSB", "Vantor USB"));
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> buf(kMaxFrame);
  ASSERT_GT(::recv(fd, buf.data(), buf.size(), 0), 0);  // HELLO
  // A send blocked for 5 s fails instead of hanging, and MSG_NOSIGNAL turns a closed connection
  // into an error instead of SIGPIPE.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  // COPYDATA, dwData 2, sender 1, no payload: over and over, never reading a reply.
  const std::uint8_t frame[24] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int sent = 0;
  while (sent < 100000 && ::send(fd, frame, sizeof frame, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof frame)) ++sent;
  EXPECT_LT(sent, 100000) << "the flooding peer was never closed";
  // What it was answered before it was closed, then the end of the connection.
  ssize_t n;
  int replies = 0;
  while ((n = ::recv(fd, buf.data(), buf.size(), 0)) > 0) ++replies;
  EXPECT_EQ(n, 0);
  EXPECT_GT(replies, 0);
  ::close(fd);

  // poll gives -1 while the child is still running: closing the flooding peer did not end the hub.
  EXPECT_EQ(hub.poll(), -1) << "the program ended";
  PollFdWatcher w;
  Link link(dir, w);
  auto window = link.findClass("TVantorUSB");
  ASSERT_TRUE(window);
  std::int64_t r = 0;
  EXPECT_TRUE(link.send(*window, 3, bytesOf("ok"), 0, &r).ok());
  // "ok" with its NUL is 3 bytes, which the hub echoes back.
  EXPECT_EQ(r, 3);
}

// A handler that sends to its own window again and again: each level would wait for the
// next, without end.
TEST_F(LinkTest, NestingStopsAtItsBound) {
  ChildProcess program([&] {
    PollFdWatcher w;
    Link link(dir, w);
    int depth = 0, deepest = 0;
    WindowId me = 0;
    // Each level sends to its own window again with a 100 ms time-out and ignores the result.
    // depth counts handlers active at once, and deepest keeps its maximum.
    Handler h = [&](const Message&) -> std::int64_t {
      ++depth;
      deepest = std::max(deepest, depth);
      if (auto self = link.find("TLoop", "x")) link.send(*self, 3, bytesOf("again"), me, nullptr, 100);
      --depth;
      return 0;
    };
    if (!link.registerWindow("TLoop", "x", h, &me).ok()) return 2;
    auto self = link.find("TLoop", "x");
    if (!self || !link.send(*self, 3, bytesOf("go"), me).ok()) return 3;
    // Exit code 0 only if the nesting went exactly as deep as Link::kMaxNesting.
    return deepest == Link::kMaxNesting ? 0 : 4;
  });
  EXPECT_EQ(program.wait(), 0);
}

TEST_F(LinkTest, SendNeverReachesTheWindowThatTookAClosedOnesName) {
  PollFdWatcher w;
  Link link(dir, w);
  std::vector<std::string> got;
  WindowId first = 0;
  ASSERT_TRUE(link.registerWindow("TfrmHalden4", "Halden 4 #77 ", {}, &first).ok());
  // `old` still refers to the first window after it is unregistered and a new one takes the same
  // class and caption.
  auto old = link.find("TfrmHalden4", "Halden 4 #77 ");
  ASSERT_TRUE(old);
  link.unregisterWindow(first);
  ASSERT_TRUE(link.registerWindow("TfrmHalden4", "Halden 4 #77 ",
                                  [&](const Message& m) -> std::int64_t {
                                    got.push_back(textOf(m.payload));
                                    return 0;
                                  },
                                  nullptr)
                  .ok());
  // A send through the old reference gives NotFound and is not delivered to the new window.
  EXPECT_EQ(link.send(*old, 3, bytesOf("for the old one"), 0).fault, Fault::NotFound);
  EXPECT_TRUE(got.empty());
  auto current = link.find("TfrmHalden4", "Halden 4 #77 ");
  ASSERT_TRUE(current);
  // The re-registered window has a new id, which is what tells the two apart.
  EXPECT_NE(current->id, old->id);
  EXPECT_TRUE(link.send(*current, 3, bytesOf("new"), 0).ok());
  EXPECT_EQ(got, std::vector<std::string>{"new"});
}

// A stopped program keeps its socket: connections queue and nothing answers. With a
// time-out, sends and look-ups give up; a late reply is never taken for a later one.
TEST_F(LinkTest, TimeOutsGiveUpOnAStoppedWindow) {
  Signal ready;
  ChildProcess module([&] {
    PollFdWatcher w;
    Link link(dir, w);
    if (!link.registerWindow("TfrmHalden4", "Halden 4 #77 ",
                             [](const Message& m) -> std::int64_t { return m.payload.empty() ? -1 : m.payload[0]; },
                             nullptr)
             .ok())
      return 2;
    ready.raise();
    bool never = false;
    serve(w, never, 30000);
    return 0;
  });
  ASSERT_TRUE(ready.wait());
  PollFdWatcher w;
  Link link(dir, w);
  auto window = link.find("TfrmHalden4", "Halden 4 #77 ");
  ASSERT_TRUE(window);
  // SIGSTOP freezes the child with its socket still listening, so connections queue and nothing
  // answers.
  module.kill(SIGSTOP);
  // The sixth argument is the time-out in milliseconds; after 200 ms the send gives up with
  // Timeout.
  EXPECT_EQ(link.send(*window, 3, bytesOf("a"), 0, nullptr, 200).fault, Fault::Timeout);
  Status why;
  // A look-up with a time-out also gives up, and the reason is stored in `why`.
  EXPECT_FALSE(link.find("TfrmHalden4", "Halden 4 #77 ", 200, &why));
  EXPECT_EQ(why.fault, Fault::Timeout);

  module.kill(SIGCONT);
  window = link.find("TfrmHalden4", "Halden 4 #77 ", 5000, &why);
  ASSERT_TRUE(window) << describe(why);
  std::int64_t r = 0;
  ASSERT_TRUE(link.send(*window, 3, bytesOf("b"), 0, &r, 5000).ok());
  // The answer is 'b', not the 'a' the frozen child may answer late, so the late reply was not
  // taken for this send.
  EXPECT_EQ(r, 'b');
}
