// Round trip of a 200-byte message over the desktop link (COPYDATA and REPLY between two
// processes), against a raw socketpair ping-pong of the same size measured in the same run.
// The last line reads: link round trip: <us> us, socketpair: <us> us, ratio <r>

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/link/link.h"

using namespace platform;
using namespace platform::link;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBlocks = 40;
constexpr int kPerBlock = 500;
constexpr std::size_t kSize = 200;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
void time(std::vector<double>& out, F&& once) {
  for (int i = 0; i < kPerBlock; ++i) {
    auto a = Clock::now();
    once();
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
}

pid_t startEcho(const std::filesystem::path& dir) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    PollFdWatcher w;
    Link link(dir, w);
    link.registerWindow("TBenchEcho", "echo", [](const Message& m) { return static_cast<std::int64_t>(m.payload.size()); },
                        nullptr);
    (void)!::write(ready[1], "x", 1);
    for (;;) w.runOnce(-1);
  }
  char c;
  (void)!::read(ready[0], &c, 1);
  ::close(ready[0]);
  ::close(ready[1]);
  return child;
}

pid_t startRawEcho(int fd, int other) {
  pid_t child = ::fork();
  if (child == 0) {
    ::close(other);
    std::vector<std::uint8_t> buf(kSize);
    while (::recv(fd, buf.data(), buf.size(), 0) > 0) ::send(fd, buf.data(), buf.size(), 0);
    ::_exit(0);
  }
  return child;
}

}  // namespace

// Moves the calling process (and the children it forks later) to one CPU.
void pinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  ::sched_setaffinity(0, sizeof set, &set);
}

int main() {
  // On virtual machines a wake-up across cores can cost tens of microseconds, and which
  // echo process the scheduler happens to place on the other core would then decide the
  // ratio. Everything runs on one core, so both figures measure the same path: two
  // processes, one message each way.
  pinTo(sched_getcpu() < 0 ? 0 : sched_getcpu());

  char tmpl[] = "/tmp/vantor-bench-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  if (Status s = prepareLinkDir(dir); !s) {
    std::fprintf(stderr, "%s\n", describe(s).c_str());
    return 1;
  }
  // Both echo processes run side by side and the two are timed in alternating blocks, so
  // that a busy machine weighs on both figures alike.
  const pid_t linkEcho = startEcho(dir);
  int sv[2];
  if (linkEcho < 0 || ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return 1;
  const pid_t rawEcho = startRawEcho(sv[1], sv[0]);
  ::close(sv[1]);

  PollFdWatcher w;
  Link link(dir, w);
  auto peer = link.findClass("TBenchEcho");
  const std::vector<std::uint8_t> payload(kSize, 0x5A);
  std::vector<std::uint8_t> buf(kSize, 0x5A);
  auto viaLinkOnce = [&] { link.send(*peer, 3, payload, 0); };
  auto rawOnce = [&] {
    ::send(sv[0], buf.data(), buf.size(), 0);
    ::recv(sv[0], buf.data(), buf.size(), 0);
  };
  std::vector<double> linkTimes, rawTimes, warm;
  double viaLink = -1, raw = -1;
  if (peer) {
    time(warm, viaLinkOnce);
    time(warm, rawOnce);
    for (int b = 0; b < kBlocks; ++b) {
      time(linkTimes, viaLinkOnce);
      time(rawTimes, rawOnce);
    }
    viaLink = median(linkTimes);
    raw = median(rawTimes);
  }
  ::close(sv[0]);
  ::kill(linkEcho, SIGKILL);
  ::waitpid(linkEcho, nullptr, 0);
  ::waitpid(rawEcho, nullptr, 0);
  std::filesystem::remove_all(dir);
  if (raw <= 0 || viaLink <= 0) {
    std::fprintf(stderr, "benchmark failed\n");
    return 1;
  }
  std::printf("%d round trips of %zu bytes each way, medians, both processes on one core\n", kBlocks * kPerBlock, kSize);
  std::printf("link round trip: %.1f us, socketpair: %.1f us, ratio %.2f\n", viaLink, raw, viaLink / raw);
  return 0;
}
