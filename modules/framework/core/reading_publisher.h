#pragma once
// The module's readings on an MQTT broker: after the per-second processing, one JSON message
// a processed second to <prefix>/<program>/<serial>/reading, a lost signal and its end once
// each, the retained status ("online", and "offline" as the last will) and the Home
// Assistant discovery configs of the instrument's sensors. It only builds messages and hands
// them to the link, which never blocks.
//
//   {"time":"2024-03-01T12:00:01.000Z","count":26,"cps":2.6,"cpm":156,"uR_h":97.5,"mR_h":0.0975,
//    "uSv_h":0.975,"averaging_s":10,"alarm":false,"display":0.098,"display_unit":"mR/h"}
//
// The three dose fields are left out for an instrument without a calibration; display and
// display_unit are the instrument's own display as it last sent it (data-logging models).

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/framework/core/model_family_part.h"
#include "modules/framework/core/module_part.h"
#include "modules/framework/core/mqtt_link.h"

namespace modules::framework {

class Module;

class ReadingPublisher : public QObject, public ModulePart {
  Q_OBJECT

 public:
  // `alarmRaised` tells whether the alarm is raised now (after the alarm stage).
  ReadingPublisher(Module& module, MqttLink& link, std::string topicPrefix, std::function<bool()> alarmRaised);

  // The topic of everything this instrument publishes ("vantor-usb/Halden4/77"); empty until
  // a block named the serial number.
  const std::string& baseTopic() const { return base_; }

  void processSecond(const Second& second) override;
  void blockApplied() override;

  // What a reading's text is made of, taken on the per-second path; the text itself is
  // written on the link's thread.
  struct ReadingValues {
    QDateTime now;
    std::int32_t count = 0;
    Rates rates;
    int averagingTime = 0;
    bool alarm = false;
    std::optional<InstrumentDisplay> display;
  };
  ReadingValues readingValues(const Second& second) const;
  static QByteArray readingPayload(const ReadingValues& values);

  // The other messages, for the link and the tests.
  static QByteArray lostSignalPayload(const QDateTime& now, bool lost);
  MqttSession session() const;
  std::vector<MqttMessage> discoveryConfigs() const;

 private:
  void lostSignalChanged(bool lost);
  // Flushes the link once the event that published has been handled.
  void flushLater();

  Module& module_;
  MqttLink& link_;
  std::string prefix_;
  std::function<bool()> alarmRaised_;
  std::string serial_;  // as it goes into topics and ids
  std::string base_;
  std::string readingTopic_;
  bool opened_ = false;
  bool flushDue_ = false;
};

// A serial number as one level of a topic and part of an id: letters, digits, "-" and "_";
// anything else becomes "_".
std::string topicLevel(std::string_view text);

}  // namespace modules::framework
