// The module programs publishing to a real mosquitto broker the test starts on a free
// loopback port, each program driven through the link by the test acting as its hub: the
// readings of a Halden4 and a Zephor for known counts and calibrations, the retained status
// and its last will, the discovery configs, a broker away for 20 s, a refused login.

#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "modules/datalog/core/block_layout.h"
#include "tests/datalog/panel_fixture.h"
#include "tests/modules/desktop_fixture.h"
#include "tests/support/mqtt_broker.h"

using namespace module_testing;
using testing_support::MqttBroker;
using testing_support::MqttSubscriber;
using testing_support::Received;

namespace {

QJsonObject json(const std::string& payload) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

std::vector<QJsonObject> readings(const MqttSubscriber& s, const std::string& topic) {
  std::vector<QJsonObject> out;
  for (const Received& r : s.on(topic))
    if (!json(r.payload).contains("lost_signal")) out.push_back(json(r.payload));
  return out;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A Zephor block naming serial number 201234 and a sensitivity of 3600 cpm per mR/h.
modules::datalog::BlockBytes zephorBlock() {
  modules::datalog::BlockBytes block = datalog_testing::zephorBlock();
  modules::datalog::PackedSettings s = modules::datalog::decodePacked(block);
  s.serial = "201234";
  s.sensitivity = 3600;
  modules::datalog::encodePacked(s, block);
  return block;
}

constexpr const char* kHalden4Topic = "vantor-usb/Halden4/77";
constexpr const char* kOneSecondCpm = "[Preferences]\r\nAveragingTime=0\r\nUnits=1\r\n";

class MqttPrograms : public ProgramWithOutsideHub {
 protected:
  // A module program that stays running while the test drives it: the test's hub window
  // answers its first "bump!" with `block`.
  std::unique_ptr<Program> start(const std::string& program, const std::string& windowClass, const std::string& caption,
                                 const std::vector<std::string>& args, const std::string& preferences,
                                 std::span<const std::uint8_t> block) {
    const fs::path ini = home / "config" / "vantor-usb" / (program + ".ini");
    fs::create_directories(ini.parent_path());
    std::ofstream(ini) << preferences;
    block_.assign(block.begin(), block.end());
    blockSent_ = false;
    module_.reset();
    EXPECT_TRUE(link->registerWindow("TVantorUSB", "Vantor USB",
                                     [this](const Message& m) -> std::int64_t {
                                       if (m.dwData == 3 && !blockSent_ && module_) {
                                         blockSent_ = true;
                                         link->send(*module_, 1, block_, hubWindow_);
                                       }
                                       return 0;
                                     },
                                     &hubWindow_)
                    .ok());
    auto p = std::make_unique<Program>(fs::path(VANTOR_BIN_DIR) / program, args, env, tmp.path());
    EXPECT_TRUE(pumpUntil([&] { return (module_ = link->find(windowClass, caption)).has_value(); })) << p->err();
    EXPECT_TRUE(pumpUntil([&] { return blockSent_; })) << p->err();
    return p;
  }
  // The module's answer, -1 when the send failed.
  std::int64_t send(std::uint64_t dwData, std::span<const std::uint8_t> payload) {
    std::int64_t r = -1;
    return module_ && link->send(*module_, dwData, payload, hubWindow_, &r).ok() ? r : -1;
  }
  std::int64_t sendCount(std::uint32_t n) { return send(0, countPayload(n + 1)); }
  void TearDown() override {
    if (hubWindow_) link->unregisterWindow(hubWindow_);
  }

  std::vector<std::uint8_t> block_;
  bool blockSent_ = false;
  std::optional<platform::link::Peer> module_;
  platform::link::WindowId hubWindow_ = 0;
};

// Counts at an averaging time of one second and a calibration factor of 16 cps per mR/h:
// every reading holds the count and the rates it implies; the status is "online" while the
// program runs and "offline" after it ended, both retained with the discovery configs.
TEST_F(MqttPrograms, Halden4PublishesEachSecondItsStatusAndItsDiscoveryConfigs) {
  MqttBroker broker(tmp.path() / "broker");
  MqttSubscriber watch(broker.port(), {"vantor-usb/#", "homeassistant/#"}, "watch");
  ASSERT_TRUE(watch.waitSubscribed());
  env["VANTOR_MQTT_URL"] = broker.url();
  auto p = start("Halden4", "TfrmHalden4", "Halden 4 #77 ", {"Halden", "4", "#77"}, kOneSecondCpm, halden4Block("77", "1600"));
  const std::vector<std::uint32_t> counts = {32, 64, 0, 1600, 70000};
  for (std::uint32_t n : counts) EXPECT_EQ(sendCount(n), 1) << n;
  const std::string readingTopic = std::string(kHalden4Topic) + "/reading";
  ASSERT_TRUE(watch.waitUntil([&](const MqttSubscriber& s) { return readings(s, readingTopic).size() >= counts.size(); }))
      << p->err();
  const std::vector<QJsonObject> got = readings(watch, readingTopic);
  ASSERT_EQ(got.size(), counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const double n = counts[i];
    const QJsonObject& o = got[i];
    EXPECT_EQ(o.value("count").toInteger(), counts[i]);
    EXPECT_DOUBLE_EQ(o.value("cps").toDouble(), n);
    EXPECT_DOUBLE_EQ(o.value("cpm").toDouble(), 60 * n);
    EXPECT_DOUBLE_EQ(o.value("mR_h").toDouble(), n / 16);
    EXPECT_DOUBLE_EQ(o.value("uR_h").toDouble(), n / 16 * 1000);
    EXPECT_DOUBLE_EQ(o.value("uSv_h").toDouble(), n / 16 * 10);
    EXPECT_EQ(o.value("averaging_s").toInt(), 1);
    EXPECT_EQ(o.value("alarm"), QJsonValue(false));
    EXPECT_FALSE(o.contains("display"));
    const QDateTime t = QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(t.isValid() && t.timeSpec() == Qt::UTC) << o.value("time").toString().toStdString();
    EXPECT_TRUE(o.value("time").toString().contains(QRegularExpression(R"(T\d\d:\d\d:\d\d\.\d\d\dZ$)")));
  }
  const std::string statusTopic = std::string(kHalden4Topic) + "/status";
  ASSERT_FALSE(watch.on(statusTopic).empty());
  EXPECT_EQ(watch.on(statusTopic).back().payload, "online");

  for (const char* sensor : {"cpm", "uSv_h"}) {
    const std::string topic = std::string("homeassistant/sensor/vantor-usb_Halden4_77/") + sensor + "/config";
    ASSERT_FALSE(watch.on(topic).empty()) << topic;
    const QJsonObject c = json(watch.on(topic).back().payload);
    EXPECT_EQ(c.value("state_topic").toString().toStdString(), readingTopic);
    EXPECT_EQ(c.value("availability_topic").toString().toStdString(), statusTopic);
    EXPECT_EQ(c.value("device").toObject().value("serial_number").toString(), "77");
    EXPECT_EQ(c.value("device").toObject().value("model").toString(), "Halden 4");
  }

  p->terminate();
  EXPECT_EQ(p->wait(10000), 0) << p->err();
  EXPECT_TRUE(watch.waitUntil([&](const MqttSubscriber& s) { return s.on(statusTopic).back().payload == "offline"; }));
  // What a subscriber coming later is told: retained status and configs.
  MqttSubscriber late(broker.port(), {"vantor-usb/+/+/status", "homeassistant/#"}, "late");
  ASSERT_TRUE(late.waitUntil([](const MqttSubscriber& s) { return s.messages().size() >= 3; })) << late.messages().size();
  for (const Received& r : late.messages()) EXPECT_TRUE(r.retain) << r.topic;
  ASSERT_EQ(late.on(statusTopic).size(), 1u);
  EXPECT_EQ(late.on(statusTopic)[0].payload, "offline");
}

// The data-logging program adds the instrument's own display as it last sent it, and a
// discovery config for it; its rates come from the sensitivity (3600 cpm per mR/h).
TEST_F(MqttPrograms, ZephorPublishesItsRatesAndTheInstrumentsDisplay) {
  MqttBroker broker(tmp.path() / "broker");
  MqttSubscriber watch(broker.port(), {"vantor-usb/#", "homeassistant/#"}, "watch");
  ASSERT_TRUE(watch.waitSubscribed());
  env["VANTOR_MQTT_URL"] = broker.url();
  auto p = start("Zephor", "TfrmZephor", "Zephor #201234 ", {"Zephor", "#201234"},
                 "[Preferences]\r\nAveragingTime=0\r\nUnits=3\r\nEcho=1\r\n", zephorBlock());
  const std::vector<std::uint32_t> counts = {60, 120, 3600, 90};
  for (std::uint32_t n : counts) {
    EXPECT_EQ(sendCount(n), 1) << n;
    EXPECT_EQ(send(3, textPayload("DISP" + std::to_string(n * 1000 / 60) + "_mR/h")), 1);
  }
  const std::string readingTopic = "vantor-usb/Zephor/201234/reading";
  ASSERT_TRUE(watch.waitUntil([&](const MqttSubscriber& s) { return readings(s, readingTopic).size() >= counts.size(); }))
      << p->err();
  const std::vector<QJsonObject> got = readings(watch, readingTopic);
  ASSERT_EQ(got.size(), counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const QJsonObject& o = got[i];
    EXPECT_EQ(o.value("count").toInteger(), counts[i]);
    EXPECT_DOUBLE_EQ(o.value("cpm").toDouble(), 60.0 * counts[i]);
    EXPECT_DOUBLE_EQ(o.value("mR_h").toDouble(), 60.0 * counts[i] / 3600);
    EXPECT_DOUBLE_EQ(o.value("uSv_h").toDouble(), 60.0 * counts[i] / 360);
    // The display the instrument sent after the previous count.
    if (i == 0) {
      EXPECT_FALSE(o.contains("display"));
    } else {
      EXPECT_DOUBLE_EQ(o.value("display").toDouble(), (counts[i - 1] * 1000 / 60) / 1000.0) << i;
      EXPECT_EQ(o.value("display_unit").toString(), "mR/h");
    }
  }
  for (const char* sensor : {"cpm", "uSv_h", "display"})
    EXPECT_EQ(watch.on(std::string("homeassistant/sensor/vantor-usb_Zephor_201234/") + sensor + "/config").size(), 1u)
        << sensor;
  p->terminate();
  EXPECT_EQ(p->wait(10000), 0) << p->err();
}

// A program killed outright says nothing; the broker publishes its last will.
TEST_F(MqttPrograms, AKilledProgramGoesOfflineByItsLastWill) {
  MqttBroker broker(tmp.path() / "broker");
  MqttSubscriber watch(broker.port(), {"vantor-usb/#"}, "watch");
  ASSERT_TRUE(watch.waitSubscribed());
  env["VANTOR_MQTT_URL"] = broker.url();
  auto p = start("Halden4", "TfrmHalden4", "Halden 4 #77 ", {"Halden", "4", "#77"}, kOneSecondCpm, halden4Block("77", "1600"));
  const std::string statusTopic = std::string(kHalden4Topic) + "/status";
  ASSERT_TRUE(watch.waitUntil([&](const MqttSubscriber& s) { return !s.on(statusTopic).empty(); })) << p->err();
  EXPECT_EQ(watch.on(statusTopic).back().payload, "online");
  p->signal(SIGKILL);
  EXPECT_EQ(p->wait(10000), 128 + SIGKILL);
  ASSERT_TRUE(watch.waitUntil([&](const MqttSubscriber& s) { return s.on(statusTopic).size() >= 2; }));
  EXPECT_EQ(watch.on(statusTopic).back().payload, "offline");
  MqttSubscriber late(broker.port(), {statusTopic}, "late");
  ASSERT_TRUE(late.waitUntil([](const MqttSubscriber& s) { return !s.messages().empty(); }));
  EXPECT_TRUE(late.messages()[0].retain);
  EXPECT_EQ(late.messages()[0].payload, "offline");
}

// A broker stopped for 20 s: every count is still taken at once, the readings of the
// outage arrive after the broker is back, each once and in order, and the log has one line.
TEST_F(MqttPrograms, ABrokerAwayFor20SecondsLosesNothingAndStallsNothing) {
  MqttBroker broker(tmp.path() / "broker");
  auto watch = std::make_unique<MqttSubscriber>(broker.port(), std::vector<std::string>{"vantor-usb/+/+/reading"},
                                                "watch-outage", true);
  ASSERT_TRUE(watch->waitSubscribed());
  env["VANTOR_MQTT_URL"] = broker.url();
  auto p = start("Halden4", "TfrmHalden4", "Halden 4 #77 ", {"Halden", "4", "#77"}, kOneSecondCpm, halden4Block("77", "1600"));
  const std::string readingTopic = std::string(kHalden4Topic) + "/reading";
  std::vector<std::uint32_t> sent;
  auto count = [&](std::uint32_t n) {
    EXPECT_EQ(sendCount(n), 1) << n;
    sent.push_back(n);
  };
  for (std::uint32_t n = 100; n < 103; ++n) count(n);
  ASSERT_TRUE(watch->waitUntil([&](const MqttSubscriber& s) { return readings(s, readingTopic).size() == 3; })) << p->err();

  broker.stop();
  for (std::uint32_t n = 103; n < 123; ++n) {
    count(n);
    pumpFor(1000);
  }
  ASSERT_TRUE(broker.start());
  for (std::uint32_t n = 123; n < 126; ++n) count(n);
  ASSERT_TRUE(watch->waitUntil([&](const MqttSubscriber& s) { return readings(s, readingTopic).size() >= sent.size(); }, 30000))
      << readings(*watch, readingTopic).size() << "\n" << p->err();
  std::vector<std::uint32_t> got;
  for (const QJsonObject& o : readings(*watch, readingTopic)) got.push_back(static_cast<std::uint32_t>(o.value("count").toInteger()));
  EXPECT_EQ(got, sent);
  EXPECT_EQ(occurrences(p->err(), "MQTT: cannot publish to " + broker.url()), 1u) << p->err();
  p->terminate();
  EXPECT_EQ(p->wait(10000), 0) << p->err();
}

// A broker that is not there yet when the program starts: the readings wait for it, the
// newest ten minutes of them (620 messages); the older ones are dropped and counted.
TEST_F(MqttPrograms, ReadingsWaitForABrokerThatComesUpLaterTheNewestTenMinutesOfThem) {
  MqttBroker broker(tmp.path() / "broker");
  auto watch = std::make_unique<MqttSubscriber>(broker.port(), std::vector<std::string>{"vantor-usb/+/+/reading"},
                                                "watch-later", true);
  ASSERT_TRUE(watch->waitSubscribed());
  broker.stop();
  env["VANTOR_MQTT_URL"] = broker.url();
  auto p = start("Halden4", "TfrmHalden4", "Halden 4 #77 ", {"Halden", "4", "#77"}, kOneSecondCpm, halden4Block("77", "1600"));
  constexpr std::uint32_t kSent = 700, kKept = 620;
  for (std::uint32_t n = 0; n < kSent; ++n) ASSERT_EQ(sendCount(n), 1) << n;
  ASSERT_TRUE(broker.start());
  const std::string readingTopic = std::string(kHalden4Topic) + "/reading";
  ASSERT_TRUE(watch->waitUntil([&](const MqttSubscriber& s) { return readings(s, readingTopic).size() >= kKept; }, 30000))
      << readings(*watch, readingTopic).size() << "\n" << p->err();
  // The next reading goes out at once, and the log says what was dropped.
  EXPECT_EQ(sendCount(kSent), 1);
  ASSERT_TRUE(watch->waitUntil([&](const MqttSubscriber& s) { return readings(s, readingTopic).size() >= kKept + 1; }))
      << p->err();
  std::vector<std::int64_t> got, expected;
  for (const QJsonObject& o : readings(*watch, readingTopic)) got.push_back(o.value("count").toInteger());
  for (std::uint32_t n = kSent - kKept; n <= kSent; ++n) expected.push_back(n);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(occurrences(p->err(), "again; " + std::to_string(kSent - kKept) + " older readings were dropped"), 1u) << p->err();
  p->terminate();
  EXPECT_EQ(p->wait(10000), 0) << p->err();
}

// mqtts:// with the broker's CA given: the readings go over TLS.
TEST_F(MqttPrograms, PublishesOverTlsWithTheGivenCaFile) {
  MqttBroker broker(tmp.path() / "broker", {}, true);
  MqttSubscriber watch(broker.port(), {"vantor-usb/#"}, "watch");
  ASSERT_TRUE(watch.waitSubscribed());
  env["VANTOR_MQTT_URL"] = "mqtts://127.0.0.1:" + std::to_string(broker.tlsPort());
  env["VANTOR_MQTT_CA_FILE"] = broker.caFile().string();
  auto p = start("Halden4", "TfrmHalden4", "Halden 4 #77 ", {"Halden", "4", "#77"}, kOneSecondCpm, halden4Block("77", "1600"));
  EXPECT_EQ(sendCount(16), 1);
  const std::string readingTopic = std::string(kHalden4Topic) + "/reading";
  ASSERT_TRUE(watch.waitUntil([&](const MqttSubscriber& s) { return !readings(s, readingTopic).empty(); })) << p->err();
  EXPECT_DOUBLE_EQ(readings(watch, readingTopic)[0].value("mR_h").toDouble(), 1.0);
  p->terminate();
  EXPECT_EQ(p->wait(10000), 0) << p->err();
}

// A wrong password costs the module nothing but one line in its log, which never shows the
// password; the settings come from the shared file.
TEST_F(MqttPrograms, ARefusedLoginIsOneLineInTheLogAndTheModuleGoesOn) {
  MqttBroker broker(tmp.path() / "broker", {{"station", "right-password"}});
  MqttSubscriber watch(broker.port(), {"vantor-usb/#"}, "watch", false, "station", "right-password");
  ASSERT_TRUE(watch.waitSubscribed());
  const fs::path passwordFile = tmp.path() / "mqtt-password";
  std::ofstream(passwordFile) << "pw-7f3a9c\n";
  fs::create_directories(home / "config" / "vantor-usb");
  std::ofstream(home / "config" / "vantor-usb" / "vantor-usb.ini")
      << "[MQTT]\r\nURL=" << broker.url() << "\r\nUser=station\r\nPasswordFile=" << passwordFile.string() << "\r\n";
  const std::vector<std::uint32_t> counts = {5, 6, 7, 8, 9, 10, 11, 12};
  const ProgramRun r = runProgram("Halden4", "TfrmHalden4", "Halden 4 #77 ", {"Halden", "4", "#77"}, kGridEverySecond,
                                  halden4Block("77", "1600"), [&](const Send& send) {
                                    for (std::uint32_t n : counts) {
                                      EXPECT_EQ(send(0, countPayload(n + 1)), 1) << n;
                                      pumpFor(300);
                                    }
                                  });
  ASSERT_EQ(r.rows.size(), counts.size()) << r.err;
  EXPECT_EQ(occurrences(r.err, "refused the login"), 1u) << r.err;
  EXPECT_EQ(r.err.find("pw-7f3a9c"), std::string::npos);
  EXPECT_TRUE(watch.messages().empty());
}

}  // namespace
