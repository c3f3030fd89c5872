/*
 * Writes raw HID traffic to a text recording and reads such recordings back. RecordingSource wraps
 * another DeviceSource, and each device it opens is wrapped in a RecordingDevice. A
 * RecordingDevice forwards every call to the real device and logs, through the shared
 * ReportRecorder, the device's identity when it is built, each exchange or failure, and a close
 * when it is destroyed. ReportRecorder stamps each line with the milliseconds since it was opened
 * and the device's number. parseRecording splits the text back into lines and fields and groups
 * each event under the device that opened it.
 */
#include "platform/hid/report_recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>

#include "platform/hex.h"

namespace platform::hid {
namespace {

// The monotonic clock is used so that changes to the wall clock cannot make time stamps jump or
// run backwards.
std::int64_t monotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Two lower-case digits per byte, so 0x0A 0xFF gives "0aff"; no bytes give an empty string.
std::string hex(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * bytes.size());
  for (auto b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::string oneLine(std::string text) {
  // A name or path with a line break would split its event in two.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

class RecordingDevice final : public RawHidDevice {
 public:
  // number_ is taken from the recorder before any note is written. The "open" line goes first
  // because parseRecording rejects events for a device that was not opened.
  RecordingDevice(std::unique_ptr<RawHidDevice> inner, std::shared_ptr<ReportRecorder> recorder)
      : inner_(std::move(inner)), recorder_(std::move(recorder)), number_(recorder_->newDevice()) {
    char ids[16];
    // %04x gives four lower-case hex digits each, nine characters in all, which fits ids.
    std::snprintf(ids, sizeof ids, "%04x %04x", inner_->vendorId(), inner_->productId());
    note(std::string("open ") + ids);
    note("path " + oneLine(inner_->path()));
    note("name " + oneLine(inner_->name()));
    note("descriptor " + hex(inner_->reportDescriptor()));
  }
  // Runs before inner_ is destroyed, so "close" is written while the real device is still open.
  ~RecordingDevice() override { note("close"); }

  const std::string& path() const override { return inner_->path(); }
  std::uint16_t vendorId() const override { return inner_->vendorId(); }
  std::uint16_t productId() const override { return inner_->productId(); }
  const std::string& name() const override { return inner_->name(); }
  const std::vector<std::uint8_t>& reportDescriptor() const override { return inner_->reportDescriptor(); }

  // Time-outs are not logged, because polling would flood the file. DeviceGone and every other
  // failure is logged as "fail input".
  Status readInput(std::vector<std::uint8_t>& report, int timeoutMs) override {
    Status st = inner_->readInput(report, timeoutMs);
    if (st) note("input " + hex(report));
    else if (st.fault != Fault::Timeout) failed("input", st);
    return st;
  }
  Status writeOutput(std::span<const std::uint8_t> report) override {
    Status st = inner_->writeOutput(report);
    if (st) note("output " + hex(report));
    else failed("output", st);
    return st;
  }
  Status getFeature(std::uint8_t reportId, std::size_t length, std::vector<std::uint8_t>& report) override {
    Status st = inner_->getFeature(reportId, length, report);
    // Records the ID and length asked for beside the answer, so a replay can match the request.
    if (st) note("get-feature " + std::to_string(reportId) + " " + std::to_string(length) + " " + hex(report));
    else failed("get-feature", st);
    return st;
  }
  Status setFeature(std::span<const std::uint8_t> report) override {
    Status st = inner_->setFeature(report);
    if (st) note("set-feature " + hex(report));
    else failed("set-feature", st);
    return st;
  }

 private:
  void note(std::string_view event) { recorder_->record(number_, event); }
  // The status text goes through oneLine so that a line break in it cannot split the event.
  void failed(const char* op, const Status& st) { note(std::string("fail ") + op + " " + oneLine(describe(st))); }

  std::unique_ptr<RawHidDevice> inner_;
  std::shared_ptr<ReportRecorder> recorder_;
  int number_;
};

// Splits at single blanks into at most max fields, the last of which keeps the rest of the line.
// For example, "12 1 name My Box" with max 3 gives "12", "1" and "name My Box". An empty line
// gives one empty field.
std::vector<std::string_view> fields(std::string_view line, std::size_t max) {
  std::vector<std::string_view> out;
  while (!line.empty() && out.size() + 1 < max) {
    const auto sp = line.find(' ');
    out.push_back(line.substr(0, sp));
    if (sp == std::string_view::npos) return out;
    line.remove_prefix(sp + 1);
  }
  out.push_back(line);  // the rest, blanks and all
  return out;
}

// The whole string must be a number: from_chars stops at any other character, and the end check
// then fails.
template <class T>
bool number(std::string_view s, T& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Needs an even count of digits, read in pairs through parseHex. An empty string gives an empty
// vector and succeeds.
bool bytes(std::string_view s, std::vector<std::uint8_t>& out) {
  if (s.size() % 2) return false;
  out.clear();
  out.reserve(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const auto b = parseHex<std::uint8_t>(s.substr(i, 2));
    if (!b) return false;
    out.push_back(*b);
  }
  return true;
}

}  // namespace

// O_TRUNC replaces any earlier file, and mode 0600 leaves it readable only by its owner. If any
// step fails, r is destroyed, which closes the descriptor, and out is left unchanged.
Status ReportRecorder::open(const std::string& path, std::shared_ptr<ReportRecorder>& out) {
  std::shared_ptr<ReportRecorder> r(new ReportRecorder);
  r->fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
  if (r->fd_ < 0) return Status::fromErrno(path);
  r->startNs_ = monotonicNs();
  const std::string header = "# vantor-usb report recording 1\n";
  if (::write(r->fd_, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
    return Status::fromErrno(path);
  out = std::move(r);
  return Status::success();
}

ReportRecorder::~ReportRecorder() {
  if (fd_ >= 0) ::close(fd_);
}

// The time is whole milliseconds since open(). For example, an input 2.5 s in on device 3 writes
// "2500 3 input ...".
void ReportRecorder::record(int device, std::string_view event) {
  const std::int64_t ms = (monotonicNs() - startNs_) / 1000000;
  std::string line = std::to_string(ms) + " " + std::to_string(device) + " ";
  line.append(event);
  line += '\n';
  // A full disk loses the rest of the recording, never the hub's work with the instrument.
  (void)!::write(fd_, line.data(), line.size());
}

// A failure of the inner source is passed through without wrapping. All wrapped devices share one
// recorder, whose shared_ptr keeps the file open while any of them exists.
Status RecordingSource::open(const DeviceEntry& entry, std::unique_ptr<RawHidDevice>& device) {
  std::unique_ptr<RawHidDevice> inner;
  if (Status st = inner_->open(entry, inner); !st) return st;
  device = std::make_unique<RecordingDevice>(std::move(inner), recorder_);
  return Status::success();
}

// Splits on '\n' and trims a trailing '\r', so CRLF files also parse.
Status parseRecording(std::string_view text, std::vector<RecordedDevice>& out) {
  out.clear();
  // Only open devices are listed here. "close" removes the entry so that later events for that
  // number fail, and a new "open" with the same number starts a new RecordedDevice.
  std::map<int, std::size_t> index;  // device number -> position in out
  std::size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    auto bad = [&](const std::string& why) {
      return Status::fail(Fault::BadData, "recording line " + std::to_string(lineNo) + ": " + why);
    };
    const auto f = fields(line, 3);
    std::int64_t ms = 0;
    int dev = 0;
    // Device numbers start at 1, because newDevice() pre-increments its counter from 0.
    if (f.size() < 3 || !number(f[0], ms) || !number(f[1], dev) || dev < 1) return bad("no time and device");
    // The event word and up to three arguments, the last of which keeps the rest of the line.
    const auto rest = fields(f[2], 4);
    const std::string_view what = rest[0];
    if (what == "open") {
      if (rest.size() != 3) return bad("open needs vendor and product");
      const auto v = parseHex<std::uint16_t>(rest[1]), p = parseHex<std::uint16_t>(rest[2]);
      if (!v || !p) return bad("bad vendor or product");
      index[dev] = out.size();
      out.push_back({dev, ms, *v, *p, {}, {}, {}, {}});
      continue;
    }
    const auto at = index.find(dev);
    if (at == index.end()) return bad("device " + std::to_string(dev) + " was not opened");
    RecordedDevice& d = out[at->second];
    // Everything after the event word and its blank. "5 2 name" gives an empty arg, which is an
    // empty product name.
    const std::string_view arg = f[2].size() > what.size() ? f[2].substr(what.size() + 1) : std::string_view();
    RecordedEvent e;
    e.ms = ms;
    if (what == "path") {
      d.path = arg;
    } else if (what == "name") {
      d.name = arg;
    } else if (what == "descriptor") {
      if (!bytes(arg, d.descriptor)) return bad("bad descriptor bytes");
    } else if (what == "close") {
      index.erase(at);
    } else if (what == "input" || what == "output" || what == "set-feature") {
      e.kind = what == "input" ? RecordedEvent::Kind::Input
               : what == "output" ? RecordedEvent::Kind::Output
                                  : RecordedEvent::Kind::SetFeature;
      // An empty report is rejected because every report starts with its ID byte.
      if (!bytes(arg, e.report) || e.report.empty()) return bad("bad report bytes");
      d.events.push_back(std::move(e));
    } else if (what == "get-feature") {
      unsigned id = 0;
      // The ID is range-checked before it is narrowed to a byte, so 256 fails instead of becoming
      // 0.
      if (rest.size() != 4 || !number(rest[1], id) || id > 255 || !number(rest[2], e.length) ||
          !bytes(rest[3], e.report))
        return bad("get-feature needs ID, length and report");
      e.kind = RecordedEvent::Kind::GetFeature;
      e.reportId = static_cast<std::uint8_t>(id);
      d.events.push_back(std::move(e));
    } else if (what == "fail") {
      // Only the time and the kind are kept; the operation and the reason in the line are dropped.
      e.kind = RecordedEvent::Kind::Fail;
      d.events.push_back(std::move(e));
    } else {
      return bad("unknown event " + std::string(what));
    }
  }
  return Status::success();
}

}  // namespace platform::hid
