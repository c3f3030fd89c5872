// The readings a module publishes to an MQTT broker, built without one: the reading of each
// processed second, the lost signal, the session's will and announcements, the discovery
// configs; the settings that switch publishing on; the bounded queue.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <map>

#include "modules/framework/core/mqtt_settings.h"
#include "modules/framework/core/reading_publisher.h"
#include "modules/framework/core/reading_queue.h"
#include "tests/modules/module_fakes.h"
#include "tests/support/temp_dir.h"

using namespace module_testing;
using namespace modules::framework;

namespace {

// Stands in for the broker connection and records every session opened and every message
// published.
class FakeMqttLink final : public MqttLink {
 public:
  void open(MqttSession s) override { sessions.push_back(std::move(s)); }
  // The text is written here at once, as the real link writes it on its thread.
  void publish(MqttMessage m) override {
    // Only the topic, the text and the retain flag are kept, with the text stored as the payload
    // so that tests can parse the final JSON.
    published.push_back({m.topic, m.text(), m.retain, {}});
  }
  std::vector<MqttSession> sessions;
  std::vector<MqttMessage> published;
};

// Bytes that are not a JSON object give an empty object, so a missing key fails the check instead
// of crashing the test.
QJsonObject json(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

// The publisher is attached before the block that names serial 77, so that block already reaches
// it.
struct PublishingHalden4 : Halden4Module {
  explicit PublishingHalden4(const std::string& calFactor = "1600") {
    module.attach(Stage::Publish, publisher);
    block(halden4Block("77", calFactor));
  }
  FakeMqttLink link;
  // Read through the lambda at each reading, so changing it between seconds changes the next
  // reading's alarm field.
  bool alarm = false;
  // Declared after link and alarm, so both are built before the publisher that refers to them.
  ReadingPublisher publisher{module, link, "vantor-usb", [this] { return alarm; }};
};

// With two-second averaging, the second reading averages (32 + 64) / 2 = 48 cps, which is 2880
// cpm. At 16 cps per mR/h that is 3 mR/h, 3000 uR/h and 30 uSv/h, while "count" holds only the
// last second's 64.
TEST(ReadingPublisher, EachProcessedSecondIsOneReadingWithTheModulesRatesAndAlarm) {
  PublishingHalden4 h;
  h.module.loadAveragingIndex(1);  // two seconds
  h.count(32);
  h.alarm = true;
  h.clock.time = QDateTime(QDate(2024, 3, 1), QTime(12, 0, 1, 250), Qt::UTC);
  h.count(64);
  // One message is published for each processed second.
  ASSERT_EQ(h.link.published.size(), 2u);
  const MqttMessage& m = h.link.published[1];
  EXPECT_EQ(m.topic, "vantor-usb/Halden4/77/reading");
  EXPECT_FALSE(m.retain);
  const QJsonObject o = json(m.payload);
  // A calibration factor of 16.00 cps per mR/h: 48 cps is 3 mR/h.
  const std::map<QString, double> numbers = {{"count", 64}, {"cps", 48},     {"cpm", 2880},      {"uR_h", 3000},
                                             {"mR_h", 3},   {"uSv_h", 30},   {"averaging_s", 2}};
  for (const auto& [key, value] : numbers) EXPECT_DOUBLE_EQ(o.value(key).toDouble(-1), value) << key.toStdString();
  EXPECT_EQ(o.value("time").toString(), "2024-03-01T12:00:01.250Z");
  EXPECT_EQ(o.value("alarm"), QJsonValue(true));
  // The alarm was raised after the first second, so the first reading carries false.
  EXPECT_FALSE(json(h.link.published[0].payload).value("alarm").toBool());
  // The nine keys are count, cps, cpm, uR_h, mR_h, uSv_h, averaging_s, time and alarm.
  EXPECT_EQ(o.size(), 9) << m.payload.toStdString();  // no display fields for a count-rate model
}

// A calibration factor of zero leaves out all three dose fields. QJsonObject::keys returns the
// keys sorted, hence the alphabetical list.
TEST(ReadingPublisher, AnUncalibratedInstrumentPublishesNoDoseFields) {
  PublishingHalden4 h("0000");
  h.count(30);
  ASSERT_EQ(h.link.published.size(), 1u);
  const QJsonObject o = json(h.link.published[0].payload);
  EXPECT_EQ(o.keys(), (QStringList{"alarm", "averaging_s", "count", "cpm", "cps", "time"}));
}

// Six watchdog ticks raise the lost signal once. The first count after it publishes its end but no
// reading, so four messages come out in all.
TEST(ReadingPublisher, ALostSignalAndItsEndArePublishedOnceEach) {
  PublishingHalden4 h;
  h.count(5);
  for (int i = 0; i < 6; ++i) h.module.watchdogTick();
  h.count(5);  // only clears the indication
  h.count(6);
  std::vector<QJsonObject> lost;
  for (const MqttMessage& m : h.link.published)
    if (json(m.payload).contains("lost_signal")) lost.push_back(json(m.payload));
  ASSERT_EQ(lost.size(), 2u);
  EXPECT_EQ(lost[0].value("lost_signal"), QJsonValue(true));
  EXPECT_EQ(lost[1].value("lost_signal"), QJsonValue(false));
  EXPECT_EQ(h.link.published.size(), 4u);  // two readings around them
  // The lost-signal message carries a time, like a reading does.
  EXPECT_TRUE(lost[0].contains("time"));
}

// The client id joins prefix, model and serial with '-', and the discovery identifiers join them
// with '_'. The will marks the status offline, and the announcements mark it online, then describe
// the cpm and uSv_h sensors. The will and every announcement are retained.
TEST(ReadingPublisher, TheFirstBlockOpensTheSessionWithStatusWillAndDiscoveryConfigs) {
  PublishingHalden4 h;
  // A second block opens no further session.
  h.block(halden4Block("77"));
  ASSERT_EQ(h.link.sessions.size(), 1u);
  const MqttSession& s = h.link.sessions[0];
  EXPECT_EQ(s.clientId, "vantor-usb-Halden4-77");
  EXPECT_EQ(s.will, (MqttMessage{"vantor-usb/Halden4/77/status", "offline", true, {}}));
  ASSERT_EQ(s.announcements.size(), 3u);
  EXPECT_EQ(s.announcements[0], (MqttMessage{"vantor-usb/Halden4/77/status", "online", true, {}}));
  const std::vector<std::pair<std::string, QString>> configs = {
      {"homeassistant/sensor/vantor-usb_Halden4_77/cpm/config", "CPM"},
      {"homeassistant/sensor/vantor-usb_Halden4_77/uSv_h/config", QString::fromUtf8("\xC2\xB5Sv/h")}};
  // Index i + 1 skips the status announcement at index 0.
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const MqttMessage& m = s.announcements[i + 1];
    EXPECT_EQ(m.topic, configs[i].first);
    EXPECT_TRUE(m.retain);
    const QJsonObject c = json(m.payload);
    EXPECT_EQ(c.value("unit_of_measurement").toString(), configs[i].second);
    EXPECT_EQ(c.value("state_topic").toString(), "vantor-usb/Halden4/77/reading");
    EXPECT_EQ(c.value("availability_topic").toString(), "vantor-usb/Halden4/77/status");
    EXPECT_EQ(c.value("payload_available").toString(), "online");
    EXPECT_EQ(c.value("payload_not_available").toString(), "offline");
    const QJsonObject d = c.value("device").toObject();
    EXPECT_EQ(d.value("identifiers").toArray(), QJsonArray{"vantor-usb_Halden4_77"});
    EXPECT_EQ(d.value("model").toString(), "Halden 4");
    EXPECT_EQ(d.value("serial_number").toString(), "77");
    EXPECT_EQ(d.value("sw_version").toString(), "1.1.2.0");
  }
}

// Until a block names the instrument there is no serial for the topics, so neither readings nor
// lost signals go out.
TEST(ReadingPublisher, NothingIsPublishedBeforeABlockNamesTheInstrument) {
  Halden4Module h;
  FakeMqttLink link;
  ReadingPublisher publisher(h.module, link, "vantor-usb", {});
  h.module.attach(Stage::Publish, publisher);
  h.count(5);
  for (int i = 0; i < 4; ++i) h.module.watchdogTick();
  EXPECT_TRUE(link.sessions.empty());
  EXPECT_TRUE(link.published.empty());
}

// topicLevel replaces '/', '+', '#', spaces and bytes above 0x7F with '_', so a serial can never
// split a topic or act as an MQTT wildcard.
TEST(ReadingPublisher, ASerialNumberBecomesOneTopicLevel) {
  EXPECT_EQ(topicLevel("201234"), "201234");
  EXPECT_EQ(topicLevel("A/1+#b c\xE9"), "A_1__b_c_");
}

// With room for 3, pushing 5 drops the two oldest. takeDropped returns the count and resets it to
// zero.
TEST(ReadingQueue, KeepsTheNewestAndCountsTheDropped) {
  ReadingQueue q(3);
  for (int i = 0; i < 5; ++i) q.push({"t", QByteArray::number(i), false, {}});
  EXPECT_EQ(q.takeDropped(), 2u);
  EXPECT_EQ(q.takeDropped(), 0u);
  std::vector<QByteArray> left;
  while (auto m = q.pop()) left.push_back(m->payload);
  EXPECT_EQ(left, (std::vector<QByteArray>{"2", "3", "4"}));
}

TEST(MqttConfiguration, OffUnlessConfiguredAndTheEnvironmentWinsOverTheSharedFile) {
  testing_support::TempDir tmp;
  const std::string passwordFile = (tmp.path() / "password").string();
  // Only the first line of the password file is used, without its CR.
  std::ofstream(passwordFile) << "s3cret\r\nignored\n";
  struct Case {
    std::map<std::string, std::string> env;
    std::string ini;
    std::string host;  // empty: off
    int port;
    bool tls;
    std::string problemStart;
  };
  // The prefix ends in '/', which is dropped when it is read.
  const std::string section = "[MQTT]\r\nURL=mqtt://ini-host\r\nUser=bob\r\nPasswordFile=" + passwordFile +
                              "\r\nTopicPrefix=site/a/\r\nCAFile=/ca.pem\r\n";
  const Case cases[] = {
      {{}, "", "", 0, false, ""},
      {{{"VANTOR_MQTT_URL", "mqtt://127.0.0.1:1883"}}, "", "127.0.0.1", 1883, false, ""},
      {{{"VANTOR_MQTT_URL", "mqtts://broker.example"}}, "", "broker.example", 8883, true, ""},
      {{{"VANTOR_MQTT_URL", "mqtt://[::1]:1884/"}}, "", "::1", 1884, false, ""},
      {{}, section, "ini-host", 1883, false, ""},
      {{{"VANTOR_MQTT_URL", "mqtt://env-host:2000"}}, section, "env-host", 2000, false, ""},
      {{{"VANTOR_MQTT_URL", "http://host"}}, "", "", 0, false, "the URL must begin"},
      {{{"VANTOR_MQTT_URL", "mqtt://bob:pw@host"}}, "", "", 0, false, "the URL must not hold a user"},
      {{{"VANTOR_MQTT_URL", "mqtt://host:99999"}}, "", "", 0, false, "the URL's port"},
      {{{"VANTOR_MQTT_URL", "mqtt://host"}, {"VANTOR_MQTT_PASSWORD_FILE", "/nonexistent"}}, "", "", 0, false,
       "the password file"},
  };
  for (const Case& c : cases) {
    const MqttConfiguration r = mqttConfiguration(
        [&](const char* name) -> std::optional<std::string> {
          if (auto it = c.env.find(name); it != c.env.end()) return it->second;
          return std::nullopt;
        },
        IniFile(c.ini));
    const std::string label = c.ini + (c.env.empty() ? "" : c.env.begin()->second);
    EXPECT_EQ(r.settings.has_value(), !c.host.empty()) << label;
    // starts_with("") holds for every text, so the cases without a problem rely on the next check.
    EXPECT_TRUE(r.problem.starts_with(c.problemStart)) << label << ": " << r.problem;
    EXPECT_EQ(r.problem.empty(), c.problemStart.empty()) << label;
    if (!r.settings) continue;
    EXPECT_EQ(r.settings->host, c.host) << label;
    EXPECT_EQ(r.settings->port, c.port) << label;
    EXPECT_EQ(r.settings->tls, c.tls) << label;
    // This covers the case where the environment supplies the URL, too.
    if (!c.ini.empty()) {
      EXPECT_EQ(r.settings->user, "bob");
      EXPECT_EQ(r.settings->password, "s3cret");
      EXPECT_EQ(r.settings->topicPrefix, "site/a");
      EXPECT_EQ(r.settings->caFile, "/ca.pem");
    } else {
      // Without a TopicPrefix the prefix defaults to the module's name.
      EXPECT_EQ(r.settings->topicPrefix, "vantor-usb");
    }
  }
}

}  // namespace
