#include "sim/replayed_device.h"

#include <algorithm>
#include <cerrno>

namespace sim {
namespace {
// How far ahead a report from the host is looked for in the recording. The hub sends a
// keep-alive with every poll, so the conversation it repeats is never far away; a report the
// recording does not hold near by leaves the playback where it is.
constexpr std::size_t kLookAhead = 4096;
}  // namespace

ReplayedDevice::ReplayedDevice(platform::hid::RecordedDevice recording, std::string serial)
    : rec_(std::move(recording)), serial_(std::move(serial)) {}

void ReplayedDevice::elapsed(std::int64_t ms) {
  now_ = ms;
  const auto& ev = rec_.events;
  for (; nextInput_ < ev.size(); ++nextInput_) {
    if (ev[nextInput_].kind != Kind::Input) continue;
    if (ev[nextInput_].ms - rec_.openedMs > now_) break;
    current_ = static_cast<std::ptrdiff_t>(nextInput_);
  }
}

std::vector<std::uint8_t> ReplayedDevice::inputReport() const {
  return current_ < 0 ? std::vector<std::uint8_t>() : rec_.events[static_cast<std::size_t>(current_)].report;
}

void ReplayedDevice::follow(Kind kind, std::span<const std::uint8_t> report) {
  const auto& ev = rec_.events;
  const std::size_t end = std::min(ev.size(), cursor_ + kLookAhead);
  for (std::size_t i = cursor_; i < end; ++i)
    if (ev[i].kind == kind && std::equal(ev[i].report.begin(), ev[i].report.end(), report.begin(), report.end())) {
      cursor_ = i + 1;
      return;
    }
}

int ReplayedDevice::takeOutput(std::span<const std::uint8_t> report) {
  if (report.empty()) return -EINVAL;
  follow(Kind::Output, report);
  return static_cast<int>(report.size());
}

int ReplayedDevice::takeFeature(std::span<const std::uint8_t> report) {
  if (report.empty()) return -EINVAL;
  follow(Kind::SetFeature, report);
  return static_cast<int>(report.size());
}

std::vector<std::uint8_t> ReplayedDevice::featureReport(std::uint8_t reportId, std::size_t length) {
  const auto& ev = rec_.events;
  const std::size_t end = std::min(ev.size(), cursor_ + kLookAhead);
  std::vector<std::uint8_t> answer;
  for (std::size_t i = cursor_; i < end; ++i)
    if (ev[i].kind == Kind::GetFeature && ev[i].reportId == reportId) {
      cursor_ = i + 1;
      answer = ev[i].report;
      break;
    }
  if (answer.empty()) {
    // Past the recorded answers: the last one given, or else the first the recording holds.
    answer = lastFeature_;
    for (std::size_t i = 0; answer.empty() && i < ev.size(); ++i)
      if (ev[i].kind == Kind::GetFeature && ev[i].reportId == reportId) answer = ev[i].report;
  }
  lastFeature_ = answer;
  if (answer.size() > length) answer.resize(length);
  return answer;
}

}  // namespace sim
