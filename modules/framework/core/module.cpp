#include "modules/framework/core/module.h"

#include <algorithm>
#include <stdexcept>

#include "platform/encoding.h"
#include "platform/link/records.h"

namespace modules::framework {
namespace {

// Abandons a second whose averaging time is not a number of seconds (no entry selected).
struct NoAveragingTime : std::runtime_error {
  NoAveragingTime() : std::runtime_error("no averaging time selected") {}
};

}  // namespace

Module::Module(const Profile& profile, HubLink& hub, Clock& clock, platform::Dialogs& dialogs)
    : profile_(profile), hub_(hub), clock_(clock), dialogs_(dialogs) {}

std::int64_t Module::takeMessage(std::uint64_t dwData, std::span<const std::uint8_t> payload) {
  // The handlers catch their own errors; this only keeps anything unforeseen from unwinding
  // into the link's dispatch, which is in the middle of answering the sender.
  try {
    // The kind is the low byte of dwData.
    switch (dwData & 0xFF) {
      case platform::link::kRecordCount: return takeCountMessage(payload);
      case platform::link::kRecordBlock: return takeBlockMessage(payload);
      case platform::link::kRecordText: return takeTextMessage(payload);
      default: return 0;  // kind 2 and kinds above 3 are not used
    }
  } catch (const std::exception&) {
    report(QStringLiteral("WMCopyData error"));
    return 0;
  }
}

std::int64_t Module::takeCountMessage(std::span<const std::uint8_t> payload) {
  watchdogTicks_ = 0;
  if (lostSignal_) {
    // The first message after a lost signal only clears the indication.
    setLostSignal(false);
    return 0;
  }
  return processCount(payload) ? 1 : 0;
}

bool Module::processCount(std::span<const std::uint8_t> payload) {
  const std::optional<std::int32_t> raw = profile_.decodeCount(payload);
  if (!raw) return false;
  const bool asSecond = configReceived_;
  try {
    if (profile_.countInTemp) showTempText(QString::number(*raw));
    const std::int32_t count = familyPart_ ? familyPart_->takeArrivedCount(*raw) : *raw;
    const QDateTime now = clock_.now();
    if (configReceived_) {
      ring_.push(count);
      if (averagingIndex_ < 0 || averagingIndex_ >= CountRing::kSize) throw NoAveragingTime();
      const int n = averagingIndex_ + 1;
      const double cps = static_cast<double>(ring_.sum(n)) / n;
      rates_ = ratesFrom(cps, familyPart_->exposureRate(cps, cps * 60));
      const Second second{count, n, rates_, displayUnit_, now};
      for (auto& [stage, part] : parts_) part->processSecond(second);
    }
    for (auto& [stage, part] : parts_) part->countMessageEnded(now);
  } catch (const std::exception&) {
    // A failing second is abandoned without a report; the next count starts afresh.
  }
  return asSecond;
}

std::int64_t Module::takeBlockMessage(std::span<const std::uint8_t> payload) {
  if (payload.size() < kBlockSize) {
    // A block cut short would leave the rest of the module's copy stale or zero, and a later
    // write-back would carry that into the instrument: refuse it whole.
    report(QString::fromStdString(profile_.blockErrorText));
    return 0;
  }
  std::copy_n(payload.begin(), kBlockSize, block_.begin());
  setLostSignal(false);
  configReceived_ = true;
  try {
    applyReceivedBlock();
  } catch (const std::exception&) {
    report(QString::fromStdString(profile_.blockErrorText));
  }
  return 1;
}

void Module::applyReceivedBlock() {
  familyPart_->applyBlock();
  for (auto& [stage, part] : parts_) part->blockApplied();
  applyDisplayUnit();
  pendingUpdate_ = false;
}

std::int64_t Module::takeTextMessage(std::span<const std::uint8_t> payload) {
  try {
    familyPart_->takeText(platform::link::payloadText(payload));
  } catch (const std::exception&) {
    report(QStringLiteral("HandleCopyDataString error"));
  }
  return 1;
}

void Module::watchdogTick() {
  try {
    // Saturates: only "3 or more" matters, and a module may run for years without a hub.
    if (watchdogTicks_ < kLostSignalTicks) ++watchdogTicks_;
    if (watchdogTicks_ >= kLostSignalTicks) {
      setLostSignal(true);
      ring_.clear();
      const QDateTime now = clock_.now();
      for (auto& [stage, part] : parts_) part->lostSignalTick(now, averagingIndex_ + 1);
      return;
    }
    // The hub answers "bump!" with the blocks inside this send, so configReceived_ and
    // pendingUpdate_ may change under us here.
    if (!configReceived_) sendText("bump!");
    if (pendingUpdate_) {
      writeBack();
      pendingUpdate_ = false;
    }
  } catch (const std::exception&) {
    report(QStringLiteral("Timer1Timer error"));
  }
}

std::optional<std::int64_t> Module::deliver(std::uint64_t dwData, std::span<const std::uint8_t> payload,
                                            const char* errorText) {
  std::int64_t result = 0;
  const platform::Status s = hub_.sendToHub(dwData, payload, &result);
  if (s.ok()) return result;
  // No hub window, or a hub that went away while we waited: the message found no receiver,
  // which is not reported (the watchdog notices a silent hub by itself).
  if (s.fault != platform::Fault::NotFound && s.fault != platform::Fault::PeerGone) report(QString::fromLatin1(errorText));
  return std::nullopt;
}

void Module::sendMessage(std::uint64_t dwData, std::span<const std::uint8_t> payload) {
  deliver(dwData, payload, "Error in SendData");
}

void Module::sendBlock() {
  const ConfigBlock copy = block_;  // a block arriving during the send must not change what we send
  deliver(platform::link::kRecordBlock, copy, "SendArray error");
}

std::optional<std::int64_t> Module::sendText(std::string_view text) {
  return deliver(platform::link::kRecordText, platform::link::textPayload(text), "SendString error");
}

void Module::writeBack() {
  // Before the first block the module's copy is all zeros under an empty serial number; the
  // hub would write that over the record of any instrument it took as the target.
  if (!configReceived_) return;
  try {
    // The hub takes the text as the target of the next block; the block then follows.
    const std::string target = serialText_;
    sendText(target);
    clock_.pause(std::chrono::milliseconds(100));
    sendBlock();
  } catch (const std::exception&) {
    report(QStringLiteral("Button1Click error"));
  }
}

void Module::setDisplayUnit(int unit) {
  displayUnit_ = isUnit(unit) ? unit : -1;
  applyDisplayUnit();
}

void Module::setAveragingIndex(int index) {
  averagingIndex_ = index;
  if (familyPart_) familyPart_->averagingTimeChosen();
}

void Module::loadAveragingIndex(int index) {
  averagingIndex_ = index;
  emit selectorsChanged();
}

void Module::loadDisplayUnit(int unit) {
  displayUnit_ = isUnit(unit) ? unit : -1;
  emit selectorsChanged();
}

void Module::applyDisplayUnit() {
  for (auto& [stage, part] : parts_) part->displayUnitApplied(displayUnit_);
  if (displayUnit_ >= 0) block_[kDisplayUnitOffset] = static_cast<std::uint8_t>(displayUnit_);
  if (familyPart_) familyPart_->displayUnitApplied();
}

void Module::setSerialText(std::string serial) {
  serialText_ = std::move(serial);
  title_ = profile_.titleTag + serialText_;
  emit applicationTitleChanged(applicationTitle());
}

QString Module::applicationTitle() const {
  return title_.empty() ? QString::fromStdString(profile_.programName) : platform::fromCp1252(title_);
}

void Module::report(const QString& text) { dialogs_.message(applicationTitle(), text, platform::Dialogs::Icon::Warning); }

void Module::notify(const QString& text) { dialogs_.notify(applicationTitle(), text, platform::Dialogs::Icon::Warning); }

void Module::showTempText(const QString& text) {
  countText_ = text;
  emit countTextChanged(countText_);
}

void Module::setLostSignal(bool lost) {
  if (lost == lostSignal_) return;
  lostSignal_ = lost;
  emit lostSignalChanged(lost);
}

}  // namespace modules::framework
