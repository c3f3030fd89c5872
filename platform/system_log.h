#pragma once
// A program's event log where a desktop user looks for it: the systemd journal under the
// program's identifier (`journalctl -t vantor-usb`), or standard error where there is no
// journal (a desktop session keeps that in its own log). A program started from the menu or
// at login has no terminal, and its windows may be hidden.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform {

// Holds back a line that was written less than a minute ago: an instrument whose window is
// missing logs a line every second, which would bury everything else. When the line comes
// again after the minute it is written with how often it was held back.
class RepeatFilter {
 public:
  static constexpr std::int64_t kWindowMs = 60'000;
  // The text to write for `line` at `nowMs`, or nothing when it is held back.
  std::optional<std::string> pass(const std::string& line, std::int64_t nowMs);

 private:
  struct Seen {
    std::int64_t writtenMs = 0;
    int heldBack = 0;
  };
  std::map<std::string, Seen> seen_;
};

class SystemLog {
 public:
  // `journalSocket` is the journal's native socket; a socket that cannot be reached means
  // there is no journal.
  explicit SystemLog(std::string identifier, const std::string& journalSocket = "/run/systemd/journal/socket");
  ~SystemLog();
  SystemLog(const SystemLog&) = delete;
  SystemLog& operator=(const SystemLog&) = delete;

  bool toJournal() const { return fd_ >= 0; }
  // Every line to standard error as well, unfiltered (the hub's --verbose).
  void setEcho(bool on) { echo_ = on; }
  // `line` is Windows-1252 text; the journal gets UTF-8.
  void write(const std::string& line);
  // Milliseconds of a steady clock, for the repeat filter; tests set their own.
  std::function<std::int64_t()> now;

 private:
  std::string identifier_;
  int fd_ = -1;
  bool echo_ = false;
  RepeatFilter filter_;
};

}  // namespace platform
