#pragma once
// Fakes behind the module's seams, and a Halden 4 module built on them.

#include <QDateTime>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/countrate/core/block_layout.h"
#include "modules/countrate/core/calibration.h"
#include "modules/countrate/core/profiles.h"
#include "modules/framework/core/module.h"
#include "platform/dialogs.h"

namespace module_testing {

using modules::framework::ConfigBlock;

// One message as it reached the hub.
struct Sent {
  std::uint64_t dwData = 0;
  std::vector<std::uint8_t> payload;

  std::string text() const { return std::string(payload.begin(), payload.end()).c_str(); }
  bool isText(const std::string& t) const { return dwData == 3 && payload.size() == t.size() + 1 && text() == t; }
};

class FakeHub final : public modules::framework::HubLink {
 public:
  platform::Status sendToHub(std::uint64_t dwData, std::span<const std::uint8_t> payload,
                             std::int64_t* result = nullptr) override {
    if (!present) return platform::Status::fail(platform::Fault::NotFound, "TVantorUSB");
    sent.push_back({dwData, {payload.begin(), payload.end()}});
    if (onMessage) onMessage(sent.back());  // the hub may send back from inside its handler
    if (result) *result = answer;
    return failure;
  }

  std::size_t count(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& s : sent) n += s.isText(text);
    return n;
  }

  bool present = true;
  platform::Status failure;  // what a send returns after it was recorded
  std::int64_t answer = 0;   // the hub's answer to every message
  std::vector<Sent> sent;
  std::function<void(const Sent&)> onMessage;
};

class FakeClock final : public modules::framework::Clock {
 public:
  QDateTime now() const override { return time; }
  void pause(std::chrono::milliseconds d) override { pauses.push_back({d, sentSoFar ? sentSoFar() : 0}); }

  QDateTime time = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 58));
  // Each pause with the number of messages sent before it.
  std::vector<std::pair<std::chrono::milliseconds, std::size_t>> pauses;
  std::function<std::size_t()> sentSoFar;
};

class RecordingDialogs final : public platform::Dialogs {
 public:
  void message(const QString& title, const QString& text, Icon) override {
    titles << title;
    texts << text;
  }
  bool ask(const QString& title, const QString& text, Icon icon) override {
    message(title, text, icon);
    return answer;
  }
  // Recorded as a message too; `notices` tells which did not wait.
  void notify(const QString& title, const QString& text, Icon icon) override {
    notices << text;
    message(title, text, icon);
  }
  QStringList titles, texts, notices;
  bool answer = true;  // to every question: Yes
};

// A block as a Halden 4 reports it: type 1, serial, alarm bytes, calibration factor
// characters and dead time, every other byte a pattern that must travel back unchanged.
inline ConfigBlock halden4Block(const std::string& serial = "77", const std::string& calFactor = "1600",
                                std::uint16_t deadTimeReciprocal = 0) {
  ConfigBlock b;
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0x40 + i * 7);
  b[0] = 1;
  modules::countrate::putSerial(b, serial);
  for (std::size_t i = 0; i < 4; ++i) b[21 + i] = static_cast<std::uint8_t>(calFactor[i]);
  modules::countrate::putDeadTimeReciprocal(b, deadTimeReciprocal);
  return b;
}

inline std::vector<std::uint8_t> countPayload(std::uint32_t countPlusOne) {
  return {static_cast<std::uint8_t>(countPlusOne), static_cast<std::uint8_t>(countPlusOne >> 8),
          static_cast<std::uint8_t>(countPlusOne >> 16), static_cast<std::uint8_t>(countPlusOne >> 24)};
}

// A count-rate module without widgets (a Halden 4 unless another profile is given): the
// module, its calibration part and the fakes.
struct Halden4Module {
  explicit Halden4Module(modules::framework::Profile p = modules::countrate::halden4Profile("1.1.2.0"))
      : profile(std::move(p)) {
    clock.sentSoFar = [this] { return hub.sent.size(); };
    module.setFamilyPart(familyPart.get());
  }

  std::int64_t count(int c, std::uint64_t dwData = 0) { return module.takeMessage(dwData, countPayload(c + 1)); }
  std::int64_t block(const ConfigBlock& b) { return module.takeMessage(1, b); }
  modules::countrate::Calibration& calibration() {
    return static_cast<modules::countrate::Calibration&>(*familyPart);
  }

  modules::framework::Profile profile;
  FakeHub hub;
  FakeClock clock;
  RecordingDialogs dialogs;
  modules::framework::Module module{profile, hub, clock, dialogs};
  std::unique_ptr<modules::framework::ModelFamilyPart> familyPart = profile.makeFamilyPart(module);
};

}  // namespace module_testing
