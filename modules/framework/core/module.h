#pragma once
// One module's link with the hub and its per-second processing, without widgets: message
// dispatch, the one-second watchdog, the count ring and the rates, the configuration block,
// and the sends to the hub. The window shows what this holds and forwards user actions.
//
// Each handler catches its own errors and reports them as "<event name> error", the name
// the handler had as an event (takeMessage: "WMCopyData", takeBlockMessage:
// "HandleCopyDataArray", takeTextMessage: "HandleCopyDataString", watchdogTick:
// "Timer1Timer", writeBack: "Button1Click"; sendMessage, sendBlock and sendText say
// "Error in SendData", "SendArray error", "SendString error"): users and support know these
// texts. The per-second processing abandons the rest of a failing second silently.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modules/framework/core/clock.h"
#include "modules/framework/core/count_ring.h"
#include "modules/framework/core/hub_link.h"
#include "modules/framework/core/model_family_part.h"
#include "modules/framework/core/module_part.h"
#include "modules/framework/core/profile.h"
#include "modules/framework/core/units.h"
#include "platform/dialogs.h"

namespace modules::framework {

inline constexpr std::size_t kBlockSize = 200;
using ConfigBlock = std::array<std::uint8_t, kBlockSize>;
// Every model keeps the module's display unit here; only the hub's copy carries it on.
inline constexpr std::size_t kDisplayUnitOffset = 183;

inline constexpr const char* kLostSignalText = "Lost Signal from Device!";
// Watchdog ticks without a count message that make a lost signal.
inline constexpr int kLostSignalTicks = 3;

class Module : public QObject {
  Q_OBJECT

 public:
  Module(const Profile& profile, HubLink& hub, Clock& clock, platform::Dialogs& dialogs);

  const Profile& profile() const { return profile_; }
  // The family's part; set once, before the first message.
  void setFamilyPart(ModelFamilyPart* part) { familyPart_ = part; }
  ModelFamilyPart* familyPart() const { return familyPart_; }
  // Parts run in stage order; one part per stage.
  void attach(Stage stage, ModulePart& part) { parts_[stage] = &part; }

  // From the hub: dispatch by the low byte of dwData. Returns 1 when the message was taken
  // (a count: taken into the ring as a second), 0 when it was ignored, refused or only
  // shown, as a window procedure answers WM_COPYDATA.
  std::int64_t takeMessage(std::uint64_t dwData, std::span<const std::uint8_t> payload);
  std::int64_t takeCountMessage(std::span<const std::uint8_t> payload);
  std::int64_t takeBlockMessage(std::span<const std::uint8_t> payload);
  std::int64_t takeTextMessage(std::span<const std::uint8_t> payload);

  // The one-second watchdog.
  void watchdogTick();

  // Sends to the hub. Without a hub window nothing is sent and nothing is reported.
  void sendMessage(std::uint64_t dwData, std::span<const std::uint8_t> payload);
  void sendBlock();                      // kind 1, a copy of the block
  // Kind 3, Windows-1252 text and its NUL; the hub's answer, none when it did not take it.
  std::optional<std::int64_t> sendText(std::string_view text);
  // The write-back: the serial number naming the target, 100 ms, then the block.
  void writeBack();

  // User actions of the meter panel.
  void zeroMeter() { ring_.clear(); }
  // cmbAveragingTime: -1 (none) or 0..59 for "1".."60"; read again at every count.
  void setAveragingIndex(int index);
  int averagingIndex() const { return averagingIndex_; }
  // cmbUnits: selects the display unit (-1 none, else a UnitIndex) and runs applyDisplayUnit.
  void setDisplayUnit(int unit);
  int displayUnit() const { return displayUnit_; }
  void applyDisplayUnit();
  // The preferences at start: select an entry without running the change handler.
  void loadAveragingIndex(int index);
  void loadDisplayUnit(int unit);

  // State.
  ConfigBlock& block() { return block_; }
  const ConfigBlock& block() const { return block_; }
  bool configReceived() const { return configReceived_; }
  bool pendingUpdate() const { return pendingUpdate_; }
  void setPendingUpdate(bool pending) { pendingUpdate_ = pending; }
  int watchdogTicks() const { return watchdogTicks_; }
  bool lostSignal() const { return lostSignal_; }
  const CountRing& countRing() const { return ring_; }
  const Rates& rates() const { return rates_; }
  // What the hidden edtTemp holds: the count of the last message as it arrived, or what
  // the family puts there instead.
  const QString& countText() const { return countText_; }
  void showTempText(const QString& text);

  // SerialText (Windows-1252) and, with it, the application title: tag and serial number.
  void setSerialText(std::string serial);
  const std::string& serialText() const { return serialText_; }
  QString applicationTitle() const;

  // A message box titled with the application title.
  void report(const QString& text);
  // The same, without waiting for the user: processing goes on while it is shown.
  void notify(const QString& text);

  Clock& clock() const { return clock_; }
  platform::Dialogs& dialogs() const { return dialogs_; }

 signals:
  void lostSignalChanged(bool lost);
  void countTextChanged(const QString& text);
  void applicationTitleChanged(const QString& title);
  // The module changed a selector itself (not through setAveragingIndex/setDisplayUnit).
  void selectorsChanged();
  // The hub told the module to end at once: no close sequence, no preferences written.
  void quitRequested();

 private:
  void applyReceivedBlock();
  void setLostSignal(bool lost);
  // True when the count was taken as a second.
  bool processCount(std::span<const std::uint8_t> payload);
  std::optional<std::int64_t> deliver(std::uint64_t dwData, std::span<const std::uint8_t> payload,
                                      const char* errorText);

  const Profile& profile_;
  HubLink& hub_;
  Clock& clock_;
  platform::Dialogs& dialogs_;
  ModelFamilyPart* familyPart_ = nullptr;
  std::map<Stage, ModulePart*> parts_;

  ConfigBlock block_{};
  int watchdogTicks_ = 0;
  bool configReceived_ = false;
  bool pendingUpdate_ = false;
  bool lostSignal_ = false;  // the two lost-signal labels are shown
  std::string serialText_;
  std::string title_;  // empty until a block names the instrument
  QString countText_;

  CountRing ring_;
  Rates rates_;
  int averagingIndex_ = 9;  // "10" seconds
  int displayUnit_ = kCpm;
};

}  // namespace modules::framework
