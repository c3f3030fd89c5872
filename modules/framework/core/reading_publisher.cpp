/*
 * Turns a module's processed seconds and lost-signal changes into MQTT messages for one instrument
 * and hands them to an MqttLink. Nothing is published before a block gives a usable serial number.
 * blockApplied then fixes the topics once and opens the link with a session holding the client id,
 * the retained "offline" will and the retained announcements. A reading is queued as a snapshot of
 * values whose JSON the static readingPayload builds later, while a lost-signal note goes as ready
 * bytes. Each publish asks for one flush queued on the event loop, so several publishes in one
 * event are flushed together.
 */
#include "modules/framework/core/reading_publisher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "modules/framework/core/module.h"
#include "platform/encoding.h"

namespace modules::framework {
namespace {

constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";

// Times are given in UTC with milliseconds, whatever the local zone.
QString timeText(const QDateTime& now) { return now.toUTC().toString(Qt::ISODateWithMs); }

void putRate(QJsonObject& o, const char* key, double value) {
  // No rate is made up: a field the instrument cannot give is left out.
  if (std::isfinite(value)) o.insert(QLatin1String(key), value);
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace

// Maps byte by byte, so a character of several bytes becomes as many underscores; for example, "A
// 7/1" gives "A_7_1".
std::string topicLevel(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out;
}

ReadingPublisher::ReadingPublisher(Module& module, MqttLink& link, std::string topicPrefix,
                                   std::function<bool()> alarmRaised)
    : module_(module), link_(link), prefix_(std::move(topicPrefix)), alarmRaised_(std::move(alarmRaised)) {
  QObject::connect(&module_, &Module::lostSignalChanged, this, &ReadingPublisher::lostSignalChanged);
}

void ReadingPublisher::blockApplied() {
  // The topics, the client id and the last will name the instrument, so the connection waits
  // for the first block; a later block of another serial number is not expected (the hub
  // starts one program per instrument) and keeps the first one's topics.
  if (opened_) return;
  const std::string serial = topicLevel(module_.serialText());
  // A serial with no characters waits for a later block, while one made only of other characters,
  // such as "#", still opens as "_".
  if (serial.empty()) return;
  serial_ = serial;
  // The prefix enters the topics as configured, while the client id and the device id pass it
  // through topicLevel.
  base_ = prefix_ + "/" + module_.profile().programName + "/" + serial_;
  readingTopic_ = base_ + "/reading";
  opened_ = true;
  link_.open(session());
}

ReadingPublisher::ReadingValues ReadingPublisher::readingValues(const Second& second) const {
  // An empty alarmRaised reads as not raised. The display stays empty when there is no family part
  // or the family part gives none.
  ReadingValues v{second.now, second.count, second.rates, second.averagingTime, alarmRaised_ ? alarmRaised_() : false, {}};
  if (const ModelFamilyPart* family = module_.familyPart()) v.display = family->instrumentDisplay();
  return v;
}

QByteArray ReadingPublisher::readingPayload(const ReadingValues& v) {
  QJsonObject o;
  o.insert(QStringLiteral("time"), timeText(v.now));
  o.insert(QStringLiteral("count"), v.count);
  putRate(o, "cps", v.rates.RateCps);
  putRate(o, "cpm", v.rates.RateCpm);
  putRate(o, "uR_h", v.rates.RateURh);
  putRate(o, "mR_h", v.rates.RateMRh);
  putRate(o, "uSv_h", v.rates.RateUSvh);
  o.insert(QStringLiteral("averaging_s"), v.averagingTime);
  o.insert(QStringLiteral("alarm"), v.alarm);
  // A non-finite display value drops both display fields, so display_unit never appears alone.
  if (v.display && std::isfinite(v.display->value)) {
    o.insert(QStringLiteral("display"), v.display->value);
    o.insert(QStringLiteral("display_unit"), v.display->unit);
  }
  return compact(o);
}

QByteArray ReadingPublisher::lostSignalPayload(const QDateTime& now, bool lost) {
  QJsonObject o;
  o.insert(QStringLiteral("time"), timeText(now));
  o.insert(QStringLiteral("lost_signal"), lost);
  return compact(o);
}

void ReadingPublisher::processSecond(const Second& second) {
  if (!opened_) return;
  // The payload bytes stay empty and the builder carries a copy of the values, so readingPayload
  // runs on the link's side. Readings are not retained.
  link_.publish({readingTopic_, {}, false, [v = readingValues(second)] { return readingPayload(v); }});
  flushLater();
}

void ReadingPublisher::lostSignalChanged(bool lost) {
  if (!opened_) return;
  // A lost-signal note is built here, stamped with the module's clock, and goes to the same
  // reading topic.
  link_.publish({readingTopic_, lostSignalPayload(module_.clock().now(), lost), false, {}});
  flushLater();
}

void ReadingPublisher::flushLater() {
  // One queued flush serves every publish until it runs; flushDue_ is cleared before the flush, so
  // a later publish queues a new one.
  if (flushDue_) return;
  flushDue_ = true;
  // After the count message's handler has answered the hub.
  QMetaObject::invokeMethod(
      this,
      [this] {
        flushDue_ = false;
        link_.flush();
      },
      Qt::QueuedConnection);
}

MqttSession ReadingPublisher::session() const {
  MqttSession s;
  // Example: prefix "vantor-usb", program "Halden4" and serial "77" give "vantor-usb-Halden4-77".
  s.clientId = topicLevel(prefix_) + "-" + module_.profile().programName + "-" + serial_;
  s.will = {base_ + "/status", kOffline, true, {}};
  // The retained "online" announcement and the retained "offline" will share the status topic, and
  // the discovery configs follow it in the announcements.
  s.announcements.push_back({base_ + "/status", kOnline, true, {}});
  for (MqttMessage& m : discoveryConfigs()) s.announcements.push_back(std::move(m));
  return s;
}

std::vector<MqttMessage> ReadingPublisher::discoveryConfigs() const {
  const Profile& profile = module_.profile();
  // "Halden 4 #" names the model.
  QString model = QString::fromStdString(profile.captionPrefix);
  // "Halden 4 #" loses its "#" and then the trailing space, giving "Halden 4".
  if (model.endsWith(QLatin1Char('#'))) model.chop(1);
  model = model.trimmed();
  // Names show the serial as the instrument sent it, decoded from Windows-1252, while ids use
  // serial_.
  const QString serialText = platform::fromCp1252(module_.serialText());
  const std::string deviceId = topicLevel(prefix_) + "_" + profile.programName + "_" + serial_;

  QJsonObject device;
  device.insert(QStringLiteral("identifiers"), QJsonArray{QString::fromStdString(deviceId)});
  device.insert(QStringLiteral("name"), model + QStringLiteral(" #") + serialText);
  device.insert(QStringLiteral("model"), model);
  device.insert(QStringLiteral("serial_number"), serialText);
  device.insert(QStringLiteral("sw_version"), QString::fromStdString(profile.fileVersion));

  struct Sensor {
    const char* key;    // object id and the reading's field
    const char* name;
    const char* unit;
  };
  std::vector<Sensor> sensors = {{"cpm", "Count rate", "CPM"}, {"uSv_h", "Dose rate", "\xC2\xB5Sv/h"}};
  const bool hasDisplay = profile.hasInstrumentDisplay;
  // The display sensor has no unit, so its config gets no unit_of_measurement.
  if (hasDisplay) sensors.push_back({"display", "Display", nullptr});

  std::vector<MqttMessage> out;
  for (const Sensor& s : sensors) {
    QJsonObject c;
    const QString key = QLatin1String(s.key);
    c.insert(QStringLiteral("name"), QString::fromUtf8(s.name));
    // unique_id and object_id are the same, for example "vantor-usb_Halden4_77_cpm".
    c.insert(QStringLiteral("unique_id"), QString::fromStdString(deviceId) + QLatin1Char('_') + key);
    c.insert(QStringLiteral("object_id"), QString::fromStdString(deviceId) + QLatin1Char('_') + key);
    c.insert(QStringLiteral("state_topic"), QString::fromStdString(base_ + "/reading"));
    // A message without the field (a lost signal, an uncalibrated instrument) leaves the
    // sensor unknown rather than failing the template.
    c.insert(QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 if value_json.%1 is defined else none }}").arg(key));
    if (s.unit) c.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(s.unit));
    c.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
    c.insert(QStringLiteral("icon"), QStringLiteral("mdi:radioactive"));
    c.insert(QStringLiteral("availability_topic"), QString::fromStdString(base_ + "/status"));
    c.insert(QStringLiteral("payload_available"), QLatin1String(kOnline));
    c.insert(QStringLiteral("payload_not_available"), QLatin1String(kOffline));
    c.insert(QStringLiteral("device"), device);
    // Configs are retained, under homeassistant/sensor/<device id>/<key>/config.
    out.push_back({"homeassistant/sensor/" + deviceId + "/" + s.key + "/config", compact(c), true, {}});
  }
  return out;
}

}  // namespace modules::framework
