/*
 * Splits one control line into words, dispatches on the first, and turns every failure into an
 * "error ..." reply instead of throwing or exiting. plug and replay build a PlugSpec or read a
 * report recording and hand it to the Simulator. The commands that name a serial look up a
 * SimulatedInstrument with find, then set its rate or counts or report its feature record, last
 * command and collected commands as hex. A file named on a line is opened without blocking and
 * checked to be a regular file of acceptable size before it is read.
 */
#include "sim/control_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "models/instrument_model.h"
#include "platform/hex.h"
#include "platform/hid/report_recording.h"
#include "sim/log_memory.h"

namespace sim {
namespace {

// Limits a counts= list to 100000 entries.
constexpr std::size_t kMaxCounts = 100000;

// Space, tab, CR and LF separate words, and runs of them yield no empty words, so "  plug  a "
// gives {"plug", "a"}.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

bool parseUnsigned(const std::string& s, std::uint64_t max, std::uint64_t& out) {
  // Comparing with max after each digit keeps v*10 from overflowing for the maxima passed here (at
  // most 0xFFFFFFFF); "4294967296" fails at its last digit. Leading zeros are accepted, so "007"
  // gives 7.
  if (s.empty() || s.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint64_t(c - '0');
    if (v > max) return false;
  }
  out = v;
  return true;
}

bool parseRate(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod also accepts forms such as "1e3"; trailing characters leave *end non-zero and are
  // refused, and "nan" or "inf" fail isfinite.
  if (*end || !std::isfinite(v) || v < 0 || v > 1e7) return false;
  out = v;
  return true;
}

bool parseCounts(const std::string& s, std::vector<std::uint32_t>& out) {
  out.clear();
  std::string cur;
  // The loop runs one past the end so that the last field is finished too; an empty string or a
  // trailing comma gives an empty field, which parseUnsigned refuses, so "1,2," fails while "5,10"
  // gives {5, 10}.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ',') {
      std::uint64_t v;
      // The size is checked before the push, so no more than kMaxCounts values are ever stored.
      if (!parseUnsigned(cur, 0xFFFFFFFFu, v) || out.size() >= kMaxCounts) return false;
      out.push_back(static_cast<std::uint32_t>(v));
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  return true;
}

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
  std::string s;
  s.reserve(2 * N);
  char b[3];
  for (auto x : bytes) {
    // Three bytes hold two hex digits plus the terminator; each byte becomes two lowercase digits.
    std::snprintf(b, sizeof b, "%02x", x);
    s += b;
  }
  return s;
}

// A memory file is whole 48-byte pages, no more than the model holds. Only a regular file is
// read, its size checked first: a FIFO would block the simulator and a device never ends.
bool readMemoryFile(const std::string& path, int type, std::vector<std::uint8_t>& out, std::string& why) {
  const models::InstrumentModel& model = models::modelFor(type);
  // O_NONBLOCK makes opening a FIFO with no writer return at once rather than hang, so fstat can
  // then refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = "cannot read " + path;
    return false;
  }
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const auto size = static_cast<std::uint64_t>(regular ? st.st_size : 0);
  // For a model with 10 pages, room is 480 bytes, so a file of 528 bytes (11 pages) is refused.
  const std::uint64_t room = std::uint64_t(model.memoryPages) * kPageBytes;
  if (!regular)
    why = "memory file is not a regular file: " + path;
  else if (size % kPageBytes != 0)
    why = "memory file is not whole 48-byte pages: " + path;
  else if (size > room)
    why = "memory file of " + std::to_string(size / kPageBytes) + " pages; type " + std::to_string(type) +
          " holds " + std::to_string(model.memoryPages) + ": " + path;
  // why is expected empty on entry; ok holds only when none of the checks above set a reason.
  bool ok = why.empty();
  if (ok) {
    out.resize(size);
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 is end of file, and any other error ends the loop; the length check below then
      // rejects the file.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that shrank while being read is as unreadable as a missing one.
    if (got != out.size()) {
      why = "cannot read " + path;
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

ControlReply error(const std::string& why) { return {"error " + why}; }

// A recording is read whole; it must be a regular file (see readMemoryFile) of sane size.
bool readRecording(const std::string& path, std::vector<platform::hid::RecordedDevice>& out, std::string& why) {
  constexpr std::uint64_t kMaxRecording = 1ull << 30;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = "cannot read " + path;
    return false;
  }
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "recording is not a regular file: " + path;
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxRecording) {
    why = "recording over 1 GiB: " + path;
  } else {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Unlike readMemoryFile, a short read here only shortens the text and leaves the judgement to
    // parseRecording.
    text.resize(got);
  }
  ::close(fd);
  if (!why.empty()) return false;
  if (platform::Status s = platform::hid::parseRecording(text, out); !s) {
    why = platform::describe(s);
    return false;
  }
  // A recording that parses but lists no interface still fails.
  if (out.empty()) why = "no interface in the recording " + path;
  return why.empty();
}

ControlReply replay(Simulator& sim, const std::vector<std::string>& w) {
  if (w.size() < 2 || w.size() > 3) return error("usage: replay FILE [INTERFACE]");
  std::uint64_t which = 1;
  // The number is compared with RecordedDevice::number and also names the device, so "replay
  // rec.txt 2" plugs "replay2".
  if (w.size() == 3 && !parseUnsigned(w[2], 1000000, which)) return error("bad interface number: " + w[2]);
  std::vector<platform::hid::RecordedDevice> devices;
  std::string why;
  if (!readRecording(w[1], devices, why)) return error(why);
  // Only the first interface with that number is played back.
  for (const auto& d : devices)
    if (d.number == static_cast<int>(which)) {
      const std::string name = "replay" + std::to_string(which);
      if (platform::Status st = sim.replay(d, name); !st) return error(platform::describe(st));
      return {"ok plugged " + name};
    }
  return error("no interface " + std::to_string(which) + " in the recording " + w[1]);
}

ControlReply plug(Simulator& sim, const std::vector<std::string>& w) {
  if (w.size() < 3) return error("usage: plug TYPE SERIAL [cps=R] [counts=A,B,...] [memory=FILE]");
  PlugSpec spec;
  std::uint64_t type;
  if (!parseUnsigned(w[1], 255, type)) return error("type must be a number from 0 to 255: " + w[1]);
  spec.type = static_cast<int>(type);
  spec.serial = w[2];
  for (std::size_t i = 3; i < w.size(); ++i) {
    const std::string& opt = w[i];
    const auto eq = opt.find('=');
    // An option with no '=' gets an empty value, which every known key refuses; a key given twice
    // keeps its last value.
    const std::string key = opt.substr(0, eq), value = eq == std::string::npos ? "" : opt.substr(eq + 1);
    if (key == "cps") {
      if (!parseRate(value, spec.cps)) return error("bad rate: " + value);
    } else if (key == "counts") {
      if (!parseCounts(value, spec.counts)) return error("bad count list: " + value);
    } else if (key == "memory") {
      std::vector<std::uint8_t> bytes;
      std::string why;
      if (!readMemoryFile(value, spec.type, bytes, why)) return error(why);
      spec.memory = std::move(bytes);
    } else if (key == "vid" || key == "pid") {
      const bool vendor = key == "vid";
      const auto id = platform::parseHex<std::uint16_t>(value);
      if (!id) return error((vendor ? "bad vendor ID: " : "bad product ID: ") + value);
      (vendor ? spec.vendorId : spec.productId) = *id;
    } else {
      return error("unknown option: " + opt);
    }
  }
  if (platform::Status st = sim.plug(spec); !st) return error(platform::describe(st));
  return {"ok plugged " + spec.serial};
}

}  // namespace

ControlReply runControlLine(Simulator& sim, std::string_view line) {
  const auto w = words(line);
  if (w.empty()) return error("empty line");
  const std::string& cmd = w[0];
  // The only reply that sets quit.
  if (cmd == "quit") return {"ok bye", true};
  if (cmd == "plug") return plug(sim, w);
  if (cmd == "replay") return replay(sim, w);
  // Every command left takes a serial as its second word.
  if (cmd != "unplug" && cmd != "rate" && cmd != "counts" && cmd != "state" && cmd != "commands")
    return error("unknown command: " + cmd);
  if (w.size() < 2) return error("usage: " + cmd + " SERIAL ...");
  const std::string& who = w[1];
  if (cmd == "unplug") {
    if (w.size() != 2) return error("usage: unplug SERIAL");
    if (platform::Status st = sim.unplug(who); !st) return error(platform::describe(st));
    return {"ok unplugged " + who};
  }
  SimulatedInstrument* in = sim.find(who);
  // find yields nothing both for an unknown serial and for a played-back recording; isReplay
  // chooses which error to report.
  if (!in) return error(sim.isReplay(who) ? who + " plays back a recording" : "no instrument " + who);
  if (cmd == "rate") {
    double r;
    if (w.size() != 3 || !parseRate(w[2], r)) return error("usage: rate SERIAL R (0 to 10000000)");
    in->setRate(r);
    return {"ok"};
  }
  if (cmd == "counts") {
    std::vector<std::uint32_t> counts;
    if (w.size() != 3 || !parseCounts(w[2], counts)) return error("usage: counts SERIAL A,B,...");
    in->setCounts(std::move(counts));
    return {"ok"};
  }
  // state and commands take exactly the serial and nothing more.
  if (w.size() != 2) return error("usage: " + cmd + " SERIAL");
  if (cmd == "state") {
    std::ostringstream s;
    s << "state " << who << " feature=" << hex(in->feature()) << " command=" << hex(in->lastCommand())
      << " keepalives=" << in->keepAlives();
    return {s.str()};
  }
  std::string s = "commands " + who;
  // With no records the reply is just "commands SERIAL".
  for (const auto& c : in->takeCommands()) s += " " + hex(c);
  return {s};
}

}  // namespace sim
