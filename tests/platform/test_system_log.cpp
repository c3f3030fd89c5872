// The event log's way to the journal: what is held back, and the datagram the journal gets.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/command_line.h"
#include "platform/system_log.h"

namespace {

// pass returns the text to write, or nullopt when the line is held back; a different line is not
// held back and does not end the window of the held line.
TEST(RepeatFilter, HoldsBackALineForAMinuteThenCountsWhatItHeldBack) {
  struct Step {
    const char* line;
    std::int64_t ms;
    std::optional<std::string> written;
  };
  // Times are in milliseconds from the first write at 0, so the window closes at exactly 60000:
  // 59'999 is still held, and 60'000 is written with the two held copies (at 1000 and 59'999)
  // counted. At 125'000 the last write was 65'000 ms earlier and nothing was held since, so the
  // line goes out plain.
  const Step steps[] = {
      {"no H4...", 0, "no H4..."},
      {"no H4...", 1000, std::nullopt},
      {"Device disconnected", 1500, "Device disconnected"},  // another line is not held back
      {"no H4...", 59'999, std::nullopt},
      {"no H4...", 60'000, "no H4... (2 more times before)"},
      {"no H4...", 125'000, "no H4..."},  // nothing held back since
  };
  platform::RepeatFilter filter;
  for (const auto& s : steps) EXPECT_EQ(filter.pass(s.line, s.ms), s.written) << s.line << " at " << s.ms;
}

TEST(SystemLog, SendsTheJournalAnIdentifiedUtf8MessageAndHoldsBackRepeats) {
  // Putting the process ID in the directory name gives each test process its own socket path.
  const auto dir = std::filesystem::temp_directory_path() / ("vantor-journal-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "socket").string();
  // The test binds its own datagram socket at this path and hands the same path to SystemLog as
  // the journal socket.
  const int journal = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zero-initialised, so copying only the path's characters still leaves sun_path
  // terminated.
  std::memcpy(addr.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(journal, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

  platform::SystemLog log("vantor-usb", path);
  ASSERT_TRUE(log.toJournal());
  std::int64_t now = 0;
  // A fixed clock puts the second, identical write inside the hold-back window, so only one
  // datagram may arrive.
  log.now = [&now] { return now; };
  log.write("Cannot open /dev/hidraw3: \xB5Sv\nPermission denied");  // a line break and a 1252 byte
  log.write("Cannot open /dev/hidraw3: \xB5Sv\nPermission denied");

  char buf[512];
  const ssize_t n = ::recv(journal, buf, sizeof buf, MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  // The 0xB5 byte goes out as the two UTF-8 bytes C2 B5.
  const std::string text = "Cannot open /dev/hidraw3: \xC2\xB5Sv\nPermission denied";
  // Because the text holds a line break, MESSAGE is sent in the journal's binary field form: the
  // name, a newline, a 64-bit little-endian length, the bytes and a closing newline.
  std::string expected = "PRIORITY=6\nSYSLOG_IDENTIFIER=vantor-usb\nMESSAGE\n";
  // Only the low length byte is set, which holds because the text is well under 256 bytes.
  for (int i = 0; i < 8; ++i) expected += static_cast<char>(i == 0 ? text.size() : 0);
  expected += text + "\n";
  EXPECT_EQ(std::string(buf, n), expected);
  // MSG_DONTWAIT makes this recv fail at once instead of blocking when the held-back repeat was
  // not sent.
  EXPECT_LT(::recv(journal, buf, sizeof buf, MSG_DONTWAIT), 0) << "the repeat was sent";

  ::close(journal);
  std::filesystem::remove_all(dir);
}

TEST(SystemLog, WithoutAJournalSocketThereIsNoJournal) {
  EXPECT_FALSE(platform::SystemLog("vantor-usb", "/nonexistent/journal/socket").toJournal());
}

TEST(CommandLine, OnlyHelpAndVersionRequestsAreAnsweredBeforeADisplay) {
  using Args = std::vector<std::string>;
  // A help or version request is found anywhere in the list, as --help-all after --sim-bus /b
  // shows, but only as a whole word: --helpful and ordinary arguments do not count.
  for (const Args& a : {Args{"--help"}, Args{"-h"}, Args{"--version"}, Args{"-v"}, Args{"--sim-bus", "/b", "--help-all"}})
    EXPECT_TRUE(platform::asksForHelpOrVersion(a)) << a.front();
  for (const Args& a : {Args{}, Args{"Halden", "4", "#77"}, Args{"-platform", "offscreen"}, Args{"--helpful"}})
    EXPECT_FALSE(platform::asksForHelpOrVersion(a)) << (a.empty() ? "(none)" : a.front());
}

}  // namespace
