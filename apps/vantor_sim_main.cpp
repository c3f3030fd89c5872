// vantor-sim: simulated instruments on a bus folder, or as kernel HID devices through
// /dev/uhid (--uhid), driven by control lines on standard input (see sim/control_lines.h)
// and optionally by a scenario file of the same lines, each optionally preceded by "at N" to
// run it when N simulated seconds have passed.

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "models/instrument_model.h"
#include "platform/command_line.h"
#include "platform/hid/report_recording.h"
#include "sim/control_lines.h"
#include "sim/epoll_fd_watcher.h"
#include "sim/simulator.h"

namespace {

// The longest control line kept from standard input. The bytes of a longer line are dropped up to
// its newline, and that line is never run.
constexpr std::size_t kMaxLine = 64 * 1024;

// A line without "at N" keeps second 0, so it runs before the main loop first waits.
struct Scheduled {
  std::int64_t second = 0;
  std::string line;
};

constexpr const char* kControlLines =
    "Simulated survey instruments on bus folder <dir>, where `vantor-usb --sim-bus <dir>` finds them.\n"
    "\n"
    "Control lines, one a line on standard input (and in a scenario file, each optionally\n"
    "preceded by \"at N\" to run it when N simulated seconds have passed), each answered with one line:\n"
    "  plug TYPE SERIAL [cps=R] [counts=A,B,...] [memory=FILE] [vid=HHHH] [pid=HHHH]\n"
    "                                  plug an instrument of model code TYPE -> ok plugged SERIAL\n"
    "  unplug SERIAL                   -> ok unplugged SERIAL\n"
    "  rate SERIAL R | counts SERIAL A,B,...\n"
    "                                  change its counts -> ok\n"
    "  state SERIAL                    its feature record, last command and keep-alive count\n"
    "  commands SERIAL                 the commands other than keep-alives since the last look\n"
    "  replay FILE [N]                 plug interface N (default every one) of a report recording\n"
    "  quit                            unplug everything and end -> ok bye\n"
    "Anything that cannot be done is answered \"error <reason>\". memory= names a file of whole\n"
    "48-byte pages; vid= and pid= give the instrument other USB IDs.";

void usage() {
  std::fprintf(stderr,
               "usage: vantor-sim --bus DIR | --uhid [--second-ms N] [--seed S] [--scenario FILE] [--replay FILE]"
               "  (--help: more)\n");
}

// Exits for --help and --version; the parser needs an application object for them.
void answerHelpOrVersion(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("vantor-sim");
  QCoreApplication::setApplicationVersion(VANTOR_FILE_VERSION);
  QCommandLineParser cli;
  QString models = "\nModel codes:";
  // Builds ", 1 Name" as " 1 Name" (the first separator is empty) and later codes as ", 2 Name",
  // giving "Model codes: 1 Name, 2 Name, ...".
  for (int code = 1; code <= 11; ++code)
    models += QString("%1 %2 %3").arg(code == 1 ? "" : ",").arg(code).arg(QString::fromLatin1(models::typeName(code)));
  cli.setApplicationDescription(kControlLines + models + ".");
  cli.addHelpOption();
  cli.addVersionOption();
  // These options exist for the help text only. main parses the real arguments by hand.
  cli.addOptions({{"bus", "The bus folder (required).", "dir"},
                  {"second-ms", "The length of a simulated second in milliseconds (default 1000).", "n"},
                  {"seed", "The seed of the simulated counts.", "s"},
                  {"scenario", "Control lines to run from <file>.", "file"},
                  {"uhid", "Each plugged instrument becomes a kernel HID device through /dev/uhid (needs root, or "
                           "write access to /dev/uhid), instead of a device on the bus folder."},
                  {"replay", "Plays back every interface of a report recording (VantorUSB --record FILE).", "file"}});
  cli.process(app);
}

void reply(const std::string& text) {
  // A reader that went away is no reason to stop simulating; the write is simply lost.
  std::fputs((text + "\n").c_str(), stdout);
  // Flushed at once, so a driver reading through a pipe sees each answer as soon as it is written.
  std::fflush(stdout);
}

// Accepts only a whole decimal string up to max. It rejects empty input, trailing characters
// ("12x"), overflow (errno set), values above max and a leading '-', which strtoull would
// otherwise wrap into a huge value.
bool parseNumber(const char* s, unsigned long long max, unsigned long long& out) {
  if (!*s) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(s, &end, 10);
  if (*end || errno || v > max || s[0] == '-') return false;
  out = v;
  return true;
}

// False only when the file cannot be opened. "at 5 unplug 7" gives {5, "unplug 7"}. An "at" line
// without a valid number followed by a blank is kept whole at second 0. Lines keep their file
// order, and main runs them in that order, so a line with a smaller N waits behind an earlier one.
bool loadScenario(const std::string& path, std::vector<Scheduled>& out) {
  std::ifstream f(path);
  if (!f) return false;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    Scheduled s{0, line};
    unsigned long long n = 0;
    if (line.rfind("at ", 0) == 0) {
      const auto space = line.find(' ', 3);
      if (space != std::string::npos && parseNumber(line.substr(3, space - 3).c_str(), LLONG_MAX, n)) {
        s.second = static_cast<std::int64_t>(n);
        s.line = line.substr(space + 1);
      }
    }
    out.push_back(s);
  }
  return true;
}

sim::DateTime localNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, hence the corrections.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

int main(int argc, char** argv) {
  sim::SimOptions options;
  options.start = localNow();
  std::string scenarioFile, replayFile;
  if (platform::asksForHelpOrVersion(std::vector<std::string>(argv + 1, argv + argc))) {
    answerHelpOrVersion(argc, argv);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    // Only arguments that start with "--" are split at '='. Otherwise the next argument is taken
    // as the value, but only the value-taking options consume it, so "--uhid x" still reports "x"
    // as bad.
    if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[i + 1];
      if (arg == "--bus" || arg == "--second-ms" || arg == "--seed" || arg == "--scenario" || arg == "--replay") ++i;
    }
    unsigned long long n = 0;
    if (arg == "--uhid") {
      options.uhid = true;
    } else if (arg == "--bus" && !value.empty()) {
      options.bus = value;
    } else if (arg == "--second-ms" && parseNumber(value.c_str(), 3600000, n) && n > 0) {
      options.secondMs = static_cast<int>(n);
    } else if (arg == "--seed" && parseNumber(value.c_str(), ULLONG_MAX, n)) {
      options.seed = n;
    } else if (arg == "--scenario" && !value.empty()) {
      scenarioFile = value;
    } else if (arg == "--replay" && !value.empty()) {
      replayFile = value;
    } else {
      std::fprintf(stderr, "vantor-sim: bad argument: %s\n", argv[i]);
      usage();
      return 2;
    }
  }
  // Exactly one of --bus and --uhid is required: both or neither is a usage error.
  if (options.bus.empty() == !options.uhid) {
    usage();
    return 2;
  }
  std::vector<Scheduled> scenario;
  // Read before the simulator starts, so an unreadable scenario ends with 2 and nothing plugged.
  if (!scenarioFile.empty() && !loadScenario(scenarioFile, scenario)) {
    std::fprintf(stderr, "vantor-sim: cannot read scenario %s\n", scenarioFile.c_str());
    return 2;
  }

  ::signal(SIGPIPE, SIG_IGN);
  // The stop signals are blocked and delivered through a signalfd, so they arrive as watcher
  // events in the loop below. The signalfd is watched only when it was made.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

  sim::EpollFdWatcher watcher;
  sim::Simulator simulator(watcher, options);
  if (platform::Status st = simulator.start(); !st) {
    std::fprintf(stderr, "vantor-sim: %s\n", platform::describe(st).c_str());
    return 1;
  }
  // Prints the reply and tells the caller whether the line asked to quit.
  auto answer = [&](const sim::ControlReply& r) {
    reply(r.text);
    // Tells which node the kernel made, for whoever drives the instrument through hidraw.
    if (options.uhid && r.text.rfind("ok plugged ", 0) == 0) {
      const std::string who = simulator.lastPlugged();
      const std::string node = simulator.hidrawNode(who);
      // The serial is the part before the last '@'; without any '@', the whole name is used.
      const std::string serial = who.substr(0, who.rfind('@'));
      std::fprintf(stderr, "vantor-sim: %s is %s\n", serial.c_str(),
                   node.empty() ? "a HID device without a hidraw node (is hid-generic loaded?)" : node.c_str());
    }
    return r.quit;
  };
  auto runLine = [&](const std::string& line) { return answer(sim::runControlLine(simulator, line)); };

  bool quit = false;
  // The file is read whole. One that cannot be opened is reported as NotFound, and exit code 2
  // follows before any stdin handling. Recorded interface 2 is plugged as "replay2".
  if (!replayFile.empty()) {
    std::ifstream f(replayFile, std::ios::binary);
    const std::string text = f.is_open() ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string();
    std::vector<platform::hid::RecordedDevice> devices;
    platform::Status st = f.is_open() ? platform::hid::parseRecording(text, devices)
                                      : platform::Status::fail(platform::Fault::NotFound, replayFile);
    if (!st) {
      std::fprintf(stderr, "vantor-sim: cannot replay %s: %s\n", replayFile.c_str(), platform::describe(st).c_str());
      return 2;
    }
    // Every interface of the recording, as "replay FILE N" plugs one.
    for (const auto& d : devices) {
      const std::string name = "replay" + std::to_string(d.number);
      st = simulator.replay(d, name);
      answer({st ? "ok plugged " + name : "error " + platform::describe(st)});
    }
  }
  // The callback only sets quit, and the main loop ends at its next check.
  if (signalFd >= 0) watcher.watch(signalFd, [&] { quit = true; });

  std::string pending;
  bool discarding = false;  // inside a line that grew past kMaxLine
  ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  watcher.watch(STDIN_FILENO, [&] {
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      // No more control lines can come; the instruments stay plugged until a signal.
      watcher.unwatch(STDIN_FILENO);
      return;
    }
    if (n < 0) return;
    // Once a line asks to quit, the rest of the buffer is not run.
    for (ssize_t i = 0; i < n && !quit; ++i) {
      if (buf[i] != '\n') {
        // At the limit, one error is replied, pending is emptied and later bytes are dropped until
        // the newline ends the discarding.
        if (pending.size() >= kMaxLine) {
          if (!discarding) reply("error line too long");
          discarding = true;
          pending.clear();
        } else if (!discarding) {
          pending += buf[i];
        }
        continue;
      }
      if (!discarding) quit = runLine(pending);
      discarding = false;
      pending.clear();
    }
  });

  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  };
  std::size_t nextScenario = 0;
  while (!quit) {
    // Every scenario line due by the current simulated second runs before the next wait.
    while (nextScenario < scenario.size() && scenario[nextScenario].second <= simulator.seconds() && !quit) {
      quit = runLine(scenario[nextScenario++].line);
    }
    if (quit) break;
    std::int64_t due = simulator.nextDueMs();
    if (nextScenario < scenario.size())
      due = std::min<std::int64_t>(due, scenario[nextScenario].second * options.secondMs);
    // An overdue time gives 0, so the watcher polls without blocking.
    const std::int64_t wait = std::clamp<std::int64_t>(due - elapsedMs(), 0, INT_MAX);
    watcher.runOnce(static_cast<int>(wait));
    // Seconds are counted from the start, not from the last wake-up: a late wake-up catches up.
    simulator.advanceTo(elapsedMs());
  }
  // Reached only on quit, from a quit line, a scenario or a stop signal. End of input alone keeps
  // the loop running.
  simulator.unplugAll();
  return 0;
}
