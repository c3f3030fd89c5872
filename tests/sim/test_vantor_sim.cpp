// The real vantor-sim program, driven through its standard input as a person or an
// end-to-end test drives it, with the hub's agent on its bus.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/hid/hid_agent.h"
#include "platform/hid/sim_bus_source.h"
#include "tests/support/temp_dir.h"

using namespace platform::hid;

namespace {

// SimProcess forks and runs the built vantor-sim with the given arguments. Its standard output
// goes to a pipe, and its standard input is a pipe or the given file. The destructor kills and
// reaps a child that was not waited for.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args, const std::string& stdinFile = {}) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The pipes were opened O_CLOEXEC, so execv drops the original descriptors while the dup2
    // copies on 0 and 1 stay open.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      // A given file replaces the pipe as standard input; the parent still holds the pipe's write
      // end.
      if (!stdinFile.empty()) ::dup2(::open(stdinFile.c_str(), O_RDONLY), 0);
      ::dup2(out[1], 1);
      std::vector<char*> argv;
      static std::string program = std::string(VANTOR_BIN_DIR) + "/vantor-sim";
      argv.push_back(program.data());
      for (auto& a : args) argv.push_back(a.data());
      // argv must end in nullptr for execv. If execv fails, the child leaves through _exit(127)
      // without running the cleanup it inherited from the test.
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // With the child's ends closed in the parent, reads see end of file once the child exits, and
    // closing toSim_ gives the child end of input.
    toSim_ = in[1];
    fromSim_ = out[0];
  }
  ~SimProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (toSim_ >= 0) ::close(toSim_);
    ::close(fromSim_);
  }
  // Writes one line and returns the next reply line.
  std::string send(const std::string& line) {
    const std::string l = line + "\n";
    EXPECT_EQ(::write(toSim_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    return readLine();
  }
  // Reads one byte at a time and waits up to 10 s for each. On a timeout or end of file it returns
  // what it has with <no reply> appended, so a missing reply fails the comparison instead of
  // hanging the test.
  std::string readLine() {
    std::string line;
    char c;
    pollfd p{fromSim_, POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(fromSim_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line + "<no reply>";
  }
  void closeInput() {
    ::close(toSim_);
    toSim_ = -1;
  }
  void signal(int sig) { ::kill(pid_, sig); }
  // Returns the exit code, or 128 plus the signal number if the child was killed. pid_ is cleared
  // so the destructor does not kill or wait again.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int toSim_ = -1, fromSim_ = -1;
};

std::size_t socketsIn(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_socket();
  return n;
}

TEST(VantorSim, ControlLinesReadingsAndQuit) {
  testing_support::TempDir dir;
  const auto bus = dir.path() / "bus";
  // 20 ms simulated seconds let several readings arrive well within the 10 s deadline below.
  SimProcess sim({"--bus", bus.string(), "--second-ms", "20", "--seed", "5"});
  EXPECT_EQ(sim.send("plug 8 512 counts=7"), "ok plugged 512");
  EXPECT_EQ(sim.send("rate 512 nonsense"), "error usage: rate SERIAL R (0 to 10000000)");

  platform::PollFdWatcher watcher;
  std::vector<std::unique_ptr<DeviceSource>> sources;
  sources.push_back(std::make_unique<SimBusSource>(bus.string()));
  HidAgent agent(watcher, std::move(sources));
  agent.settings = {0x1781, 0x08E9, true, true, 3000};
  ASSERT_TRUE(agent.startup());
  ASSERT_TRUE(agent.openAll());
  // Readings come by themselves as simulated seconds pass.
  const int stamp = agent.findVariable(ReportKind::Input, 1, 0x32);
  ASSERT_TRUE(agent.setCurrentReport(agent.reportOfVariable(stamp)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::set<std::int64_t> stamps;
  while (stamps.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(agent.readCurrentReport());
    stamps.insert(agent.variableValue(stamp));
    ::usleep(5000);
  }
  EXPECT_GE(stamps.size(), 3u);

  // Writing 'C' as the first byte of output variable 0x43 sends a command record that the
  // simulator then shows as 43 followed by zeros.
  const int control = agent.findVariable(ReportKind::Output, 1, 0x43);
  agent.setCurrentVariable(control);
  agent.setCurrentVarValArray(0, 'C');
  agent.setCurrentReport(agent.reportOfVariable(control));
  ASSERT_TRUE(agent.writeCurrentReport());
  const std::string state = sim.send("state 512");
  // The record starts with the type, 08, followed by the serial 512 as the ASCII bytes 35 31 32.
  EXPECT_EQ(state.rfind("state 512 feature=08353132", 0), 0u) << state;
  EXPECT_NE(state.find(" command=4300000000000000 keepalives=0"), std::string::npos) << state;
  EXPECT_EQ(sim.send("commands 512"), "commands 512 4300000000000000");

  EXPECT_EQ(sim.send("quit"), "ok bye");
  EXPECT_EQ(sim.wait(), 0);
  // quit unplugs everything before the program exits with 0, so no sockets remain.
  EXPECT_EQ(socketsIn(bus), 0u);
}

TEST(VantorSim, ScenarioRunsOnTimeAndSigtermUnplugs) {
  testing_support::TempDir dir;
  const auto bus = dir.path() / "bus";
  const auto scenario = dir.path() / "scenario";
  // The comment line gets no reply; the two plugs answer at once, and the unplug answers only
  // after the at 3 line is reached.
  std::ofstream(scenario) << "# two instruments, one leaves\nplug 1 77\nplug 6 31\nat 3 unplug 77\n";
  SimProcess sim({"--bus=" + bus.string(), "--second-ms=10", "--scenario", scenario.string()});
  EXPECT_EQ(sim.readLine(), "ok plugged 77");
  EXPECT_EQ(sim.readLine(), "ok plugged 31");
  EXPECT_EQ(sim.readLine(), "ok unplugged 77");
  EXPECT_EQ(socketsIn(bus), 1u);
  sim.closeInput();  // the end of input is not the end of the simulation
  ::usleep(100000);
  // 100 ms is ten simulated seconds at --second-ms=10, time enough for the program to exit if end
  // of input had ended it.
  EXPECT_EQ(socketsIn(bus), 1u);
  // SIGTERM ends the program with status 0 and unplugs the remaining instrument.
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.wait(), 0);
  EXPECT_EQ(socketsIn(bus), 0u);
}

// Control lines read from a file on standard input get the same replies as typed lines, and quit
// ends the program with 0.
TEST(VantorSim, TakesControlLinesFromAFileOrNothingAtAll) {
  testing_support::TempDir dir;
  const auto bus = dir.path() / "bus";
  const auto lines = dir.path() / "lines";
  std::ofstream(lines) << "plug 1 5\nbogus\nquit\n";
  SimProcess fromFile({"--bus", bus.string()}, lines.string());
  EXPECT_EQ(fromFile.readLine(), "ok plugged 5");
  EXPECT_EQ(fromFile.readLine(), "error unknown command: bogus");
  EXPECT_EQ(fromFile.readLine(), "ok bye");
  EXPECT_EQ(fromFile.wait(), 0);

  // With /dev/null as standard input, the same lines given as a scenario still run, quit included.
  SimProcess detached({"--bus", bus.string(), "--scenario", lines.string()}, "/dev/null");
  EXPECT_EQ(detached.readLine(), "ok plugged 5");
  EXPECT_EQ(detached.readLine(), "error unknown command: bogus");
  EXPECT_EQ(detached.readLine(), "ok bye");
  EXPECT_EQ(detached.wait(), 0);
}

// Exit status 2 for no arguments, --bus without a value, --second-ms 0 and an unknown option.
TEST(VantorSim, RefusesBadArguments) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--bus"}, {"--bus", "/tmp", "--second-ms", "0"},
                                        {"--bus", "/tmp", "--frobnicate"}}) {
    SimProcess sim(args);
    EXPECT_EQ(sim.wait(), 2);
  }
}

}  // namespace
