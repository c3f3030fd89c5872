// The module's link, watchdog and per-second processing, driven by messages as the hub
// sends them, on a Halden 4 module without widgets.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/framework/core/count_decoding.h"
#include "tests/modules/module_fakes.h"

using namespace module_testing;
using modules::framework::ModulePart;
using modules::framework::Second;
using modules::framework::Stage;

namespace {

// Records what the module asks of a part, with the part's name, into a shared log.
class LogPart final : public ModulePart {
 public:
  LogPart(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void processSecond(const Second& s) override {
    log_.push_back(name_ + " second " + std::to_string(s.count));
    if (throwOnSecond) throw std::runtime_error("threshold is not a number");
  }
  void countMessageEnded(const QDateTime&) override { log_.push_back(name_ + " ended"); }
  void lostSignalTick(const QDateTime&, int) override { log_.push_back(name_ + " lost"); }
  void displayUnitApplied(int unit) override { log_.push_back(name_ + " unit " + std::to_string(unit)); }
  void blockApplied() override { log_.push_back(name_ + " block"); }
  bool throwOnSecond = false;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

}  // namespace

TEST(CountDecoding, PayloadsToCounts) {
  struct Case {
    std::vector<std::uint8_t> payload;
    std::optional<int> count;
  };
  const Case cases[] = {
      {{0x01, 0, 0, 0}, 0},          {{0xFF, 0, 0, 0}, 254},         {{0x00, 0x01, 0, 0}, 255},
      {{0x2D, 0x01, 0, 0}, 300},     {{0xFF, 0xFF, 0, 0}, 65534},    {{0, 0, 0, 0}, std::nullopt},
      {{0x05}, 4},                   {{}, std::nullopt},             {{0x2D, 0x01}, 300},
      {{0x01, 0x00}, 0},             {{0x00, 0x01}, 255},
      {{0x00, 0x00, 0x01, 0}, 65535},  // 65535 counts: the whole 32-bit value keeps the second
      {{0x01, 0, 0, 0x07}, 0x07000000}, {{0x00, 0, 0, 0x80}, 0x7FFFFFFF},
      {{0x01, 0, 0, 0x80}, std::nullopt}, {{0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},  // beyond a signed count
  };
  for (const auto& c : cases) EXPECT_EQ(modules::framework::decodeCountRateCount(c.payload), c.count);
}

TEST(Module, AveragesFromAZeroedRingAndFollowsAChangedAveragingTime) {
  Halden4Module m;
  m.block(halden4Block());
  for (int second = 1; second <= 10; ++second) {
    EXPECT_EQ(m.count(5), 1);
    EXPECT_DOUBLE_EQ(m.module.rates().RateCps, 0.5 * second) << second;
  }
  m.count(5);
  EXPECT_DOUBLE_EQ(m.module.rates().RateCps, 5.0);
  // 60 seconds at once, the 49 never filled counting as zeros.
  m.module.setAveragingIndex(59);
  m.count(5);
  EXPECT_DOUBLE_EQ(m.module.rates().RateCps, 12 * 5 / 60.0);
  // Zero restarts the average.
  m.module.setAveragingIndex(9);
  m.module.zeroMeter();
  m.count(20);
  EXPECT_DOUBLE_EQ(m.module.rates().RateCps, 2.0);
}

TEST(Module, RatesForACalibrationFactorOf16AndOf0) {
  Halden4Module m;
  m.block(halden4Block("77", "1600"));
  for (int i = 0; i < 10; ++i) m.count(10);
  const auto& r = m.module.rates();
  EXPECT_DOUBLE_EQ(r.RateCps, 10);
  EXPECT_DOUBLE_EQ(r.RateCpm, 600);
  EXPECT_DOUBLE_EQ(r.RateMRh, 0.625);
  EXPECT_DOUBLE_EQ(r.RateURh, 625);
  EXPECT_DOUBLE_EQ(r.RateUSvh, 6.25);

  EXPECT_TRUE(m.dialogs.texts.isEmpty());

  // An uncalibrated instrument: counts as usual, no exposure or dose rate at all, and one
  // notice that does not wait, however many blocks come.
  m.block(halden4Block("77", "0000"));
  EXPECT_EQ(m.calibration().calFactor(), 0);
  m.count(10);
  m.block(halden4Block("77", "0000"));
  m.count(10);
  EXPECT_DOUBLE_EQ(r.RateCps, 10);
  EXPECT_DOUBLE_EQ(r.RateCpm, 600);
  for (int unit : {modules::framework::kCps, modules::framework::kCpm}) EXPECT_TRUE(r.has(unit));
  for (int unit : {modules::framework::kMicroRh, modules::framework::kMilliRh, modules::framework::kMicroSvh}) {
    EXPECT_FALSE(r.has(unit)) << unit;
    EXPECT_TRUE(std::isnan(r.in(unit))) << unit;
  }
  ASSERT_EQ(m.dialogs.notices.size(), 1);
  EXPECT_EQ(m.dialogs.texts, m.dialogs.notices);
  EXPECT_TRUE(m.dialogs.notices[0].contains("not calibrated")) << m.dialogs.notices[0].toStdString();
  EXPECT_EQ(m.dialogs.titles[0], "Hal4 #77");

  // Calibrated again: the rates come back.
  m.block(halden4Block("77", "1600"));
  m.count(10);
  EXPECT_DOUBLE_EQ(r.RateMRh, 0.625);
}

TEST(Module, CountsBeforeTheFirstBlockOnlyShowTheCountAndScroll) {
  Halden4Module m;
  std::vector<std::string> log;
  LogPart chart("chart", log);
  m.module.attach(Stage::Chart, chart);
  EXPECT_EQ(m.count(42), 0);  // shown, not taken
  EXPECT_EQ(m.module.countText(), "42");
  EXPECT_EQ(m.module.countRing().sum(60), 0);
  EXPECT_EQ(m.module.rates().RateCps, 0);
  EXPECT_EQ(log, std::vector<std::string>{"chart ended"});
  // v = 0 carries no count: nothing at all happens for it.
  EXPECT_EQ(m.module.takeMessage(0, countPayload(0)), 0);
  EXPECT_EQ(m.module.countText(), "42");
  EXPECT_EQ(log.size(), 1u);
}

TEST(Module, StagesRunInTheirOrderAndAFailingStageAbandonsTheSecond) {
  Halden4Module m;
  std::vector<std::string> log;
  LogPart meter("meter", log), alarm("alarm", log), grid("grid", log);
  m.module.attach(Stage::Meter, meter);
  m.module.attach(Stage::Alarm, alarm);
  m.module.attach(Stage::Grid, grid);
  m.block(halden4Block());
  EXPECT_EQ(log, (std::vector<std::string>{"grid block", "alarm block", "meter block", "grid unit 1", "alarm unit 1",
                                           "meter unit 1"}));
  log.clear();
  m.count(3);
  EXPECT_EQ(log, (std::vector<std::string>{"grid second 3", "alarm second 3", "meter second 3", "grid ended",
                                           "alarm ended", "meter ended"}));
  log.clear();
  alarm.throwOnSecond = true;
  m.count(4);
  EXPECT_EQ(log, (std::vector<std::string>{"grid second 4", "alarm second 4"}));
  EXPECT_TRUE(m.dialogs.texts.isEmpty());
  alarm.throwOnSecond = false;

  // No averaging time selected: the ring takes the count, the rest of the second is dropped.
  log.clear();
  const double before = m.module.rates().RateCps;
  m.module.setAveragingIndex(-1);
  m.count(50);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(m.module.countRing().at(0), 50);
  EXPECT_EQ(m.module.rates().RateCps, before);
}

TEST(Module, AsksForTheBlockEverySecondUntilOneArrivesInsideTheBump) {
  Halden4Module m;
  m.hub.onMessage = [&](const Sent& s) {
    if (s.isText("bump!") && m.hub.count("bump!") == 3) {
      EXPECT_EQ(m.block(halden4Block("512")), 1);
    }
  };
  for (int tick = 0; tick < 5; ++tick) {
    m.module.watchdogTick();
    m.count(1);  // the instrument keeps the link alive
  }
  EXPECT_EQ(m.hub.sent.size(), 3u);
  EXPECT_EQ(m.hub.count("bump!"), 3u);
  EXPECT_TRUE(m.module.configReceived());
  EXPECT_EQ(m.module.serialText(), "512");
  EXPECT_EQ(m.module.applicationTitle(), "Hal4 #512");
}

TEST(Module, LostSignalAfterThreeSilentTicksAndRecovery) {
  Halden4Module m;
  std::vector<std::string> log;
  LogPart grid("grid", log);
  m.module.attach(Stage::Grid, grid);
  m.block(halden4Block());
  for (int i = 0; i < 5; ++i) m.count(7);
  log.clear();
  m.module.watchdogTick();
  m.module.watchdogTick();
  EXPECT_FALSE(m.module.lostSignal());
  m.module.watchdogTick();
  m.module.watchdogTick();
  EXPECT_TRUE(m.module.lostSignal());
  EXPECT_EQ(m.module.countRing().sum(60), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"grid lost", "grid lost"}));
  EXPECT_TRUE(m.hub.sent.empty());
  const auto rates = m.module.rates();  // rates, meter and grid keep their last values
  EXPECT_DOUBLE_EQ(rates.RateCps, 3.5);

  // The first count only clears the indication; the second is processed.
  log.clear();
  EXPECT_EQ(m.count(9), 0);
  EXPECT_FALSE(m.module.lostSignal());
  EXPECT_EQ(m.module.countRing().sum(60), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(m.count(9), 1);
  EXPECT_EQ(m.module.countRing().at(0), 9);
  EXPECT_DOUBLE_EQ(m.module.rates().RateCps, 0.9);
}

TEST(Module, WithoutAHubBumpsAreDroppedAndTheSignalIsLostFromTheThirdTick) {
  Halden4Module m;
  m.hub.present = false;
  m.module.watchdogTick();
  m.module.watchdogTick();
  EXPECT_FALSE(m.module.lostSignal());
  m.module.watchdogTick();
  EXPECT_TRUE(m.module.lostSignal());
  EXPECT_TRUE(m.dialogs.texts.isEmpty());
  // A hub that fails otherwise is reported by the sending step.
  m.hub.present = true;
  m.hub.failure = platform::Status::fail(platform::Fault::Protocol, "frame");
  m.module.sendText("x");
  m.module.sendMessage(3, countPayload(1));
  EXPECT_EQ(m.dialogs.texts, (QStringList{"SendString error", "Error in SendData"}));
  EXPECT_EQ(m.dialogs.titles.front(), "Halden4");
}

TEST(Module, DispatchesOnTheLowByteOfTheKindOnly) {
  Halden4Module m;
  m.block(halden4Block());
  struct Case {
    std::uint64_t dwData;
    std::int64_t result;
    int ringHead;
  };
  const Case cases[] = {{2, 0, 0}, {4, 0, 0}, {255, 0, 0}, {0x200 | 2, 0, 0}, {256, 1, 11}, {0x1'0000'0000ull, 1, 11}};
  for (const auto& c : cases) {
    m.module.zeroMeter();
    EXPECT_EQ(m.count(11, c.dwData), c.result) << c.dwData;
    EXPECT_EQ(m.module.countRing().at(0), c.ringHead) << c.dwData;
  }
  // 0x103 is a text; the count-rate modules take it and act on none, "EXIT" included.
  const std::uint8_t exitText[] = {'E', 'X', 'I', 'T', 0};
  EXPECT_EQ(m.module.takeMessage(0x103, exitText), 1);
  EXPECT_TRUE(m.dialogs.texts.isEmpty());
}

TEST(Module, RefusesAShortBlockAndTakesTheFirst200BytesOfALongOne) {
  Halden4Module m;
  const ConfigBlock b = halden4Block("512");
  EXPECT_EQ(m.module.takeMessage(1, std::span(b).first(199)), 0);
  EXPECT_FALSE(m.module.configReceived());
  EXPECT_EQ(m.module.block(), ConfigBlock{});
  EXPECT_EQ(m.dialogs.texts, QStringList{"HandleCopyDataArray error"});

  std::vector<std::uint8_t> longer(b.begin(), b.end());
  longer.resize(260, 0xEE);
  EXPECT_EQ(m.module.takeMessage(1, longer), 1);
  EXPECT_TRUE(m.module.configReceived());
  EXPECT_EQ(m.module.serialText(), "512");
}

TEST(Module, PendingUpdateIsWrittenBackAtTheNextTickWithTheDisplayUnit) {
  Halden4Module m;
  m.block(halden4Block("77"));
  m.module.setDisplayUnit(modules::framework::kMicroSvh);
  m.module.setPendingUpdate(true);
  m.count(1);
  m.module.watchdogTick();
  EXPECT_FALSE(m.module.pendingUpdate());
  ASSERT_EQ(m.hub.sent.size(), 2u);
  EXPECT_TRUE(m.hub.sent[0].isText("77"));
  EXPECT_EQ(m.hub.sent[1].dwData, 1u);
  ConfigBlock expected = halden4Block("77");
  expected[183] = 4;
  EXPECT_EQ(m.hub.sent[1].payload, std::vector<std::uint8_t>(expected.begin(), expected.end()));
  // The pause lies between the serial number and the block.
  ASSERT_EQ(m.clock.pauses.size(), 1u);
  EXPECT_EQ(m.clock.pauses[0], std::make_pair(std::chrono::milliseconds(100), std::size_t{1}));

  // A later block with another unit at 183 does not change the display unit.
  ConfigBlock other = halden4Block("77");
  other[183] = 0;
  m.block(other);
  EXPECT_EQ(m.module.displayUnit(), modules::framework::kMicroSvh);
  EXPECT_EQ(m.module.block()[183], 4);
}

TEST(Module, NoWriteBackBeforeTheFirstBlock) {
  // The module's copy is all zeros then; the hub would put that into an instrument.
  Halden4Module m;
  m.module.setPendingUpdate(true);
  m.module.watchdogTick();
  EXPECT_EQ(m.hub.sent.size(), 1u);
  EXPECT_TRUE(m.hub.sent[0].isText("bump!"));
  EXPECT_FALSE(m.module.pendingUpdate());
}
