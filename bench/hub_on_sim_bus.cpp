/*
 * Runs the real hub program as a forked child with its own HOME, XDG_RUNTIME_DIR, the offscreen Qt
 * platform and a simulated bus folder, while this process holds the simulator thread, its own end
 * of the link and the read end of the child's standard error. The constructor makes the folders,
 * the link folder and the simulator. startHub forks the hub and pumps until its window class
 * appears on the link. Link messages and standard error lines are handled only while the caller
 * runs pump or pumpUntil, which drive the one poll watcher. Module processes of the run are found
 * in /proc by their XDG_RUNTIME_DIR entry. The destructor ends the hub, then every remaining
 * process of the run, then removes the work folder.
 */
#include "bench/hub_on_sim_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace bench {

// Reads /proc/PID/stat, where utime and stime are fields 14 and 15 in clock ticks, and divides
// their sum by _SC_CLK_TCK. A process that is gone gives an empty read, so no ')' is found and 0
// is returned.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string s((std::istreambuf_iterator<char>(in)), {});
  const auto paren = s.rfind(')');
  if (paren == std::string::npos) return 0;
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(s.substr(paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Only a line of the form "Field:" matches, so "VmRSS" does not take "VmRSSx:". For "VmRSS:
// 1234 kB", stol skips the blanks and gives 1234.
long memoryKiB(pid_t pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stol(line.substr(field.size() + 1));
  return 0;
}

// values is taken by value, so sorting leaves the caller's vector as it was. With 4 values and p =
// 0.5 the index is 2, the third smallest. p = 1 would index one past the end, so it is clamped to
// the last value.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size()));
  return values[std::min(values.size() - 1, at)];
}

namespace {

// Two levels above this executable, then "bin": /opt/v/bench/hub_relay gives /opt/v/bin.
fs::path programFolder() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin"; }

// The running processes whose environment holds `entry`, of `exe` or of any program when
// exe is empty. A zombie has no environment left and is not counted.
std::vector<pid_t> processesWith(const std::string& entry, const fs::path& exe) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator("/proc", ec)) {
    const std::string name = d.path().filename().string();
    // Only all-digit entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process whose exe link cannot be read gives ec and is skipped, like one of another
    // program.
    if (!exe.empty() && (fs::read_symlink(d.path() / "exe", ec) != exe || ec)) continue;
    std::ifstream environ(d.path() / "environ", std::ios::binary);
    for (std::string var; std::getline(environ, var, '\0');)
      if (var == entry) {
        found.push_back(static_cast<pid_t>(std::stol(name)));
        break;
      }
  }
  return found;
}

// Reaps a child, or sees a process that is not ours end. True once it is gone.
bool ended(pid_t pid) {
  // WNOHANG returns pid once a child is reaped and 0 while it runs. For a process that is not our
  // child it returns -1, and kill with signal 0 then probes it: only ESRCH counts as gone.
  const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
  if (r == pid) return true;
  if (r == 0) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

HubOnSimBus::HubOnSimBus(int secondMs) {
  // Module programs are started detached: this makes them ours to reap, not init's. Without
  // it they are still found and ended, only reaped by whoever adopts them.
  (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::string tmpl = (fs::temp_directory_path() / "vantor-bench-XXXXXX").string();
  // mkdtemp replaces XXXXXX in place and creates the folder, which is why tmpl is modified through
  // data().
  work_ = ::mkdtemp(tmpl.data());
  home_ = work_ / "home";
  run_ = work_ / "run";
  bus_ = work_ / "bus";
  fs::create_directories(home_);
  fs::create_directories(run_);
  ::chmod(run_.c_str(), 0700);
  const fs::path linkDir = run_ / "vantor-usb";
  // The link folder is prepared before the Link is built on it.
  platform::link::prepareLinkDir(linkDir);
  link_ = std::make_unique<platform::link::Link>(linkDir, watcher_);
  sim::SimOptions options;
  options.bus = bus_.string();
  options.secondMs = secondMs;
  simulator_ = std::make_unique<sim::SimThread>(options);
  // Reset after the setup, so elapsedMs and advanceSimulator count from the end of construction.
  start_ = Clock::now();
}

HubOnSimBus::~HubOnSimBus() {
  // The hub goes first, while the link still exists, so that its farewell to module windows can be
  // answered. After it, every process still carrying this run's runtime folder is ended, and then
  // the folder is removed.
  stopHub();
  stopModules("");
  simulator_.reset();
  link_.reset();
  if (stderr_ >= 0) {
    watcher_.unwatch(stderr_);
    ::close(stderr_);
  }
  std::error_code ec;
  fs::remove_all(work_, ec);
}

bool HubOnSimBus::startHub(const std::map<std::string, std::string>& env, const std::vector<std::string>& args) {
  int pipeFds[2];
  // O_CLOEXEC closes both original ends at exec. dup2 onto descriptor 2 gives a copy without that
  // flag, so the hub keeps the pipe as its standard error.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const std::string exe = (programFolder() / "VantorUSB").string();
  std::vector<std::string> argStrings{exe, "--sim-bus", bus_.string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv is built before fork, so the child only sets its environment and execs. If exec fails,
  // the child exits with 127.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  hub_ = ::fork();
  if (hub_ == 0) {
    ::dup2(pipeFds[1], 2);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VANTOR_DIALOGS", "yes", 1);
    // The caller's entries are set last, so they can override the defaults above.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // The parent closes its write end, so EOF in readStderr comes only when the hub and every module
  // that inherited the pipe have closed it.
  stderr_ = pipeFds[0];
  ::fcntl(stderr_, F_SETFL, O_NONBLOCK);
  watcher_.watch(stderr_, [this] { readStderr(); });
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
    // The hub counts as up once its window class is registered on the link. Pumping meanwhile
    // keeps the link and the standard error reader running.
    if (link_->findClass("TVantorUSB")) return true;
    pump(10);
  }
  return false;
}

void HubOnSimBus::stopHub() {
  if (hub_ <= 0) return;
  ::kill(hub_, SIGTERM);
  // Pumps while waiting, so the link messages the hub sends on its way out are answered. After 10
  // s it is killed and reaped.
  for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end && !ended(hub_);) pump(10);
  if (!ended(hub_)) {
    ::kill(hub_, SIGKILL);
    ::waitpid(hub_, nullptr, 0);
  }
  hub_ = -1;
}

void HubOnSimBus::pumpUntil(Clock::time_point end) {
  do {
    // Each runOnce blocks at most 10 ms, so `end` is overshot by about that. When `end` has
    // already passed, left is clamped to 0 and one non-blocking round still runs.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    watcher_.runOnce(static_cast<int>(std::clamp<long long>(left, 0, 10)));
  } while (Clock::now() < end);
}

std::int64_t HubOnSimBus::elapsedMs(Clock::time_point at) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at - start_).count();
}

void HubOnSimBus::advanceSimulator() {
  // The time is taken on the calling thread, then applied on the simulator's thread.
  simulator_->call([ms = elapsedMs()](sim::Simulator& s) {
    s.advanceTo(ms);
    return 0;
  });
}

std::vector<pid_t> HubOnSimBus::modules(const std::string& program) const {
  // Matching both the executable path and this run's runtime folder keeps the same program of
  // other runs out.
  return processesWith("XDG_RUNTIME_DIR=" + run_.string(), programFolder() / program);
}

void HubOnSimBus::stopModules(const std::string& program) {
  // With an empty name, every process of the run counts, of any program, the hub too if it is
  // still there.
  std::vector<pid_t> left = program.empty() ? processesWith("XDG_RUNTIME_DIR=" + run_.string(), {}) : modules(program);
  for (pid_t p : left) ::kill(p, SIGTERM);
  for (auto end = Clock::now() + std::chrono::seconds(10); !left.empty() && Clock::now() < end;) {
    pump(10);
    // ended reaps children as they go, so a module that exits is dropped from the list before the
    // SIGKILL round.
    std::erase_if(left, ended);
  }
  for (pid_t p : left) {
    ::kill(p, SIGKILL);
    ::waitpid(p, nullptr, 0);
  }
}

void HubOnSimBus::readStderr() {
  char buf[65536];
  ssize_t n;
  // Reads until EAGAIN or EOF. Every line of one chunk gets the same arrival time. An unfinished
  // last line stays in partial_ and is completed by the next read.
  while ((n = ::read(stderr_, buf, sizeof buf)) > 0) {
    const auto now = Clock::now();
    partial_.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string line = partial_.substr(start, nl - start);
      if (onLine)
        onLine(now, line);
      else
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    partial_.erase(0, start);
  }
  // Every writer gone: nothing more will come.
  if (n == 0) {
    watcher_.unwatch(stderr_);
    ::close(stderr_);
    stderr_ = -1;
  }
}

}  // namespace bench
