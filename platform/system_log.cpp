#include "platform/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/encoding.h"

namespace platform {

std::optional<std::string> RepeatFilter::pass(const std::string& line, std::int64_t nowMs) {
  // Lines not seen for a window are forgotten, so the map stays as small as the variety of
  // lines in the last minute.
  if (seen_.size() > 256)
    std::erase_if(seen_, [nowMs](const auto& e) { return nowMs - e.second.writtenMs >= kWindowMs; });
  auto [it, fresh] = seen_.try_emplace(line, Seen{nowMs, 0});
  if (fresh) return line;
  Seen& s = it->second;
  if (nowMs - s.writtenMs < kWindowMs) {
    ++s.heldBack;
    return std::nullopt;
  }
  std::string text = line;
  if (s.heldBack > 0) text += " (" + std::to_string(s.heldBack) + " more times before)";
  s = Seen{nowMs, 0};
  return text;
}

SystemLog::SystemLog(std::string identifier, const std::string& journalSocket)
    : now([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }),
      identifier_(std::move(identifier)) {
  sockaddr_un addr{};
  if (journalSocket.size() >= sizeof addr.sun_path) return;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, journalSocket.data(), journalSocket.size());
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

SystemLog::~SystemLog() {
  if (fd_ >= 0) ::close(fd_);
}

void SystemLog::write(const std::string& line) {
  if (echo_) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  const auto text = filter_.pass(line, now());
  if (!text) return;
  if (fd_ < 0) {
    // The echo already put every line on standard error.
    if (echo_) return;
    std::fprintf(stderr, "%s: %s\n", identifier_.c_str(), text->c_str());
    std::fflush(stderr);
    return;
  }
  const QByteArray utf8 = fromCp1252(*text).toUtf8();
  // MESSAGE in the length-prefixed form, which carries any byte, a line break included.
  std::string datagram = "PRIORITY=6\nSYSLOG_IDENTIFIER=" + identifier_ + "\nMESSAGE\n";
  const std::uint64_t size = static_cast<std::uint64_t>(utf8.size());
  for (int i = 0; i < 8; ++i) datagram += static_cast<char>((size >> (8 * i)) & 0xFF);
  datagram.append(utf8.constData(), utf8.size());
  datagram += '\n';
  if (::send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) < 0) {
    // A journal that went away or is too busy: the line still reaches standard error.
    std::fprintf(stderr, "%s: %s\n", identifier_.c_str(), text->c_str());
    std::fflush(stderr);
  }
}

}  // namespace platform
