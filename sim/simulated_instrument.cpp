/*
 * Simulates one instrument second by second. Each second() call takes counts from the pulse
 * generator, a queued list or a Poisson draw at the set rate, then updates the totals and a
 * ten-second average, and advances the clock. Data-logging models also add these counts to an
 * interval that ends in a summary record. refreshInput then re-encodes the input report. Output
 * reports go to command(), which changes state and logs every command except keep-alives. Feature
 * reads present either the configuration record or the page chosen by a memory-page command, and a
 * feature write replaces the record and returns to it. Settings are re-read from the record
 * whenever they are needed, so a written record takes effect at the next second or command.
 */
#include "sim/simulated_instrument.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace sim {
namespace {

// Enough for a full memory download (2726 page requests) and more between two looks.
constexpr std::size_t kMaxCommandLog = 16384;
// The displayed rate is the mean of the last ten seconds' counts.
constexpr std::size_t kDisplayAverageSeconds = 10;

// Any byte other than 'a'..'f' gives -1, which makes Pulse read bytes 1-2 as a tone instead.
int pulseRateFor(std::uint8_t letter) {
  switch (letter) {
    case 'a': return 10;
    case 'b': return 100;
    case 'c': return 1000;
    case 'd': return 2000;
    case 'e': return 5000;
    case 'f': return 10000;
    default: return -1;
  }
}

}  // namespace

// Returns the first failure found, so a spec with several problems reports only one.
platform::Status SimulatedInstrument::check(const PlugSpec& spec) {
  using platform::Fault;
  using platform::Status;
  if (spec.type < 0 || spec.type > 255) return Status::fail(Fault::BadData, "type code outside 0..255");
  if (spec.serial.empty()) return Status::fail(Fault::BadData, "empty serial number");
  const models::InstrumentModel& m = models::modelFor(spec.type);
  // The limit comes from the model, so a type whose record holds eight characters rejects a
  // nine-character serial.
  if (spec.serial.size() > m.serialRoom)
    return Status::fail(Fault::TooLarge, "serial number over " + std::to_string(m.serialRoom) + " characters for type " +
                                             std::to_string(spec.type));
  // The negated test also rejects NaN, which fails every comparison.
  if (!(spec.cps >= 0) || !std::isfinite(spec.cps) || spec.cps > 1e7)
    return Status::fail(Fault::BadData, "rate outside 0..10000000 cps");
  if (spec.memory) {
    if (!m.logsData()) return Status::fail(Fault::BadData, "type " + std::to_string(spec.type) + " keeps no memory");
    // Loading into a throwaway memory of this model's size rejects an oversized file before
    // construction.
    if (Status st = LogMemory(m.memoryPages).load(*spec.memory); !st) return st;
  }
  return Status::success();
}

SimulatedInstrument::SimulatedInstrument(const PlugSpec& spec, std::uint64_t seed, const DateTime& now)
    : type_(spec.type),
      model_(models::modelFor(spec.type)),
      serial_(spec.serial),
      vendor_(spec.vendorId),
      product_(spec.productId),
      record_(defaultRecord(model_, spec.type, spec.serial, DateTime{2024, 3, 15})),
      random_(seed),
      cps_(spec.cps),
      exactCounts_(spec.counts.begin(), spec.counts.end()),
      clock_(toSeconds(now)),
      memory_(model_.logsData() ? model_.memoryPages : 0) {
  // Models that keep no memory get zero pages, so every append to them does nothing.
  if (model_.logsData()) {
    if (spec.memory) {
      // Checked by the caller (Simulator::plug) before the instrument is built.
      (void)memory_.load(*spec.memory);
    } else {
      writeHistory();
    }
  }
  // Filled now so that inputReport has a full report before the first second passes.
  refreshInput(readSettings(model_, record_));
}

void SimulatedInstrument::writeHistory() {
  // A few days of plausible past, with one record of every kind, so that a memory download
  // right after plugging already has something to show.
  const std::int64_t t0 = clock_ - 3 * 86400;
  const bool large = model_.largeMemory();
  // Eleven records, written without wrapping and ending with a power-on at the plugging time.
  const bool circular = false;
  memory_.append(eventRecord(3, fromSeconds(t0)), circular);
  memory_.append(sensitivityRecord(6, fromSeconds(t0 + 600), model_.simSensitivity, 1250, "Cs137"), circular);
  memory_.append(sensitivityRecord(7, fromSeconds(t0 + 660), model_.simSensitivity, 1200, "Co60"), circular);
  memory_.append(sensitivityRecord(8, fromSeconds(t0 + 720), model_.simSensitivity, 875, "Am241"), circular);
  memory_.append(timedCountRecord(fromSeconds(t0 + 3600), 1234, 300, large), circular);
  memory_.append(eventRecord(4, fromSeconds(t0 + 86400)), circular);
  memory_.append(eventRecord(2, fromSeconds(t0 + 86400 + 300)), circular);
  // Three one-minute summaries on the third day, with totals 300, 307 and 314 and highs of 420,
  // 421 and 422 cpm.
  for (int k = 0; k < 3; ++k)
    memory_.append(summaryRecord(fromSeconds(t0 + 2 * 86400 + 60 * (k + 1)), 300 + 7 * k, 1, 420 + k, 17 + k, 180, 41),
                   circular);
  memory_.append(eventRecord(2, fromSeconds(clock_)), circular);
}

void SimulatedInstrument::setCounts(std::vector<std::uint32_t> counts) {
  exactCounts_.assign(counts.begin(), counts.end());
}

// Priority runs pulse generator, then queued exact counts, then the random rate.
std::uint32_t SimulatedInstrument::nextCounts() {
  // Test pulses replace the detector's signal while the generator runs.
  if (pulseRate_ > 0) return static_cast<std::uint32_t>(pulseRate_);
  if (!exactCounts_.empty()) {
    const std::uint32_t c = exactCounts_.front();
    exactCounts_.pop_front();
    return c;
  }
  // A zero rate returns 0 without building the distribution, whose mean must be positive.
  if (cps_ <= 0) return 0;
  std::poisson_distribution<std::uint32_t> poisson(cps_);
  return poisson(random_);
}

void SimulatedInstrument::second() {
  lastCounts_ = nextCounts();
  totalCounts_ += lastCounts_;
  recent_.push_back(lastCounts_);
  if (recent_.size() > kDisplayAverageSeconds) recent_.pop_front();
  // bTS carries one byte, so the stamp starts again from 0 after 255.
  ++timeStamp_;
  ++cycle_;
  ++clock_;
  // Read once and shared by the logging and the report refresh of this second.
  const LogSettings s = readSettings(model_, record_);
  if (model_.logsData()) logSecond(lastCounts_, s);
  refreshInput(s);
}

void SimulatedInstrument::logSecond(std::uint32_t counts, const LogSettings& s) {
  // Switching logging off, or setting a zero interval, throws away a partly counted interval.
  if (!s.logging || s.intervalMinutes == 0) {
    intervalSeconds_ = 0;
    return;
  }
  // The first second of an interval seeds both extremes; ties keep the earlier second because the
  // compare is strict.
  if (intervalSeconds_ == 0 || counts > intervalHigh_) {
    intervalHigh_ = counts;
    highSecond_ = intervalSeconds_;
  }
  if (intervalSeconds_ == 0 || counts < intervalLow_) {
    intervalLow_ = counts;
    lowSecond_ = intervalSeconds_;
  }
  // The total restarts with the first second's counts, so nothing else has to reset it.
  intervalTotal_ = intervalSeconds_ == 0 ? counts : intervalTotal_ + counts;
  // An N-minute interval closes after N*60 seconds. Per-second extremes are scaled to cpm, so a
  // high of 7 counts is stored as 420.
  if (++intervalSeconds_ < s.intervalMinutes * 60) return;
  memory_.append(summaryRecord(fromSeconds(clock_), intervalTotal_, static_cast<std::uint16_t>(s.intervalMinutes),
                               intervalHigh_ * 60, static_cast<std::uint32_t>(highSecond_), intervalLow_ * 60,
                               static_cast<std::uint32_t>(lowSecond_)),
                 s.circular);
  intervalSeconds_ = 0;
}

std::uint32_t SimulatedInstrument::displayValue(const LogSettings& s) const {
  double sum = 0;
  for (auto c : recent_) sum += c;
  const double cps = recent_.empty() ? 0 : sum / static_cast<double>(recent_.size());
  const double cpm = cps * 60;
  // A zero sensitivity shows 0 rather than dividing by it.
  const double mrh = s.sensitivity ? cpm / s.sensitivity : 0;
  // dpm codes 4..11 and Bq codes 12..19 name C-14, S-35, Cs-137, Co-60, P-32, Sr/Y-90,
  // I-131, Alpha; the record's efficiencies are in another order (Co-60 is the named slot).
  static const int kEfficiencySlot[8] = {4, 0, 2, 6, 3, 1, 5, 7};
  // Maps the display code's order to the record's: code 4 (C-14) takes slot 4. At 600 cpm and an
  // efficiency of 2500 it shows 2400 dpm.
  auto efficiency = [&](int code) {
    return s.efficiencies[kEfficiencySlot[code]] / 10000.0;
  };
  double v = 0;
  const int code = s.unitCode;
  // Codes outside 0..20 and 23 show 0.
  if (code == 0) v = cpm;
  else if (code == 1) v = cps * 100;             // hundredths of cps
  else if (code == 2 || code == 23) v = mrh * 1000;  // uR/h, or thousandths of mR/h
  else if (code == 3) v = mrh * 10 * 1000;       // thousandths of uSv/h
  else if (code >= 4 && code <= 11) v = efficiency(code - 4) > 0 ? cpm / efficiency(code - 4) : 0;
  else if (code >= 12 && code <= 19) v = efficiency(code - 12) > 0 ? cps / efficiency(code - 12) * 100 : 0;
  else if (code == 20) v = static_cast<double>(totalCounts_);
  // Rounded, then held to the 32 bits split over wADCa and wADCb.
  return static_cast<std::uint32_t>(std::clamp(std::llround(v), 0LL, 0xFFFFFFFFLL));
}

void SimulatedInstrument::refreshInput(const LogSettings& s) {
  Reading r;
  r.counts = lastCounts_;
  r.timeStamp = timeStamp_;
  // Count-rate models leave display, unit code and status at zero.
  if (model_.logsData()) {
    r.display = displayValue(s);
    r.unitCode = s.unitCode;
    // The pointer fits in 16 bits: the largest memory has 5452 records.
    r.status = static_cast<std::uint16_t>(memory_.pointer());
    r.comm = memory_.full() ? 1 : 0;
  } else if (model_.reports == models::ReportFamily::Undecoded) {
    r.comm = cycle_;  // instruments of no known model count their cycles there
  }
  input_ = encodeInput(r);
}

FeatureRecord SimulatedInstrument::feature() const {
  FeatureRecord out{};
  // A page fills bytes 0-47 and puts its number little-endian in 48-49; faults.stuckPage overrides
  // the page asked for.
  if (presentedPage_) {
    const int p = faults.stuckPage.value_or(*presentedPage_);
    const MemoryPage page = memory_.page(p);
    std::copy(page.begin(), page.end(), out.begin());
    out[48] = static_cast<std::uint8_t>(p);
    out[49] = static_cast<std::uint8_t>(p >> 8);
    return out;
  }
  out = record_;
  // The buffer-full flag is set on the copy only, so record_ never stores it.
  showBufferFull(model_, out, memory_.full());
  return out;
}

int SimulatedInstrument::setFeature(std::span<const std::uint8_t> payload) {
  // Only a whole 64-byte record is taken. Byte 0 is then forced back to the type, so a host write
  // cannot change the type.
  if (payload.size() != kFeatureBytes) return -EINVAL;
  std::copy(payload.begin(), payload.end(), record_.begin());
  record_[0] = static_cast<std::uint8_t>(type_);
  presentedPage_.reset();
  return static_cast<int>(payload.size());
}

std::vector<std::uint8_t> SimulatedInstrument::inputReport() const {
  std::vector<std::uint8_t> out{0};
  out.insert(out.end(), input_.begin(), input_.end());
  return out;
}

int SimulatedInstrument::takeOutput(std::span<const std::uint8_t> report) {
  // Exactly nine bytes: report ID 0 and the eight-byte command.
  if (report.size() != 1 + kCommandBytes || report[0] != 0) return -EINVAL;
  CommandRecord cmd;
  std::copy(report.begin() + 1, report.end(), cmd.begin());
  command(cmd);
  return static_cast<int>(report.size());
}

std::vector<std::uint8_t> SimulatedInstrument::featureReport(std::uint8_t reportId, std::size_t length) {
  // An instrument that stopped answering, or a report it does not have.
  if (faults.featureFails || reportId != 0 || length == 0) return {};
  const FeatureRecord rec = feature();
  // Length 65 or more gives the whole record.
  const std::size_t n = std::min(rec.size(), length - 1);
  std::vector<std::uint8_t> out{0};
  out.insert(out.end(), rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

int SimulatedInstrument::takeFeature(std::span<const std::uint8_t> report) {
  if (report.empty() || report[0] != 0) return -EINVAL;
  const int r = setFeature(report.subspan(1));
  // The count reported includes the ID byte.
  return r < 0 ? r : r + 1;
}

std::vector<CommandRecord> SimulatedInstrument::takeCommands() {
  std::vector<CommandRecord> out(commands_.begin(), commands_.end());
  commands_.clear();
  return out;
}

void SimulatedInstrument::command(const CommandRecord& c) {
  lastCommand_ = c;
  // Keep-alives are only counted, so the log holds just the commands that matter.
  if (c[0] == command::KeepAlive) {
    ++keepAlives_;
    return;
  }
  commands_.push_back(c);
  // Past 16384 entries the oldest is dropped.
  if (commands_.size() > kMaxCommandLog) commands_.pop_front();
  const bool logs = model_.logsData();
  switch (c[0]) {
    case command::Identify: attached_ = true; break;
    case command::Leave: attached_ = false; break;
    case command::Refresh: presentedPage_.reset(); break;
    case command::MemoryPage:
      // The instruments without memory take this byte as the volume "medium".
      if (logs)
        presentedPage_ = c[1] | c[2] << 8;
      else
        volume_ = Volume::Medium;
      break;
    case command::Clear:
      memory_.clear();
      // Clearing also abandons the interval in progress.
      intervalSeconds_ = 0;
      break;
    case command::ResetPointer: memory_.resetPointer(); break;
    case command::ClockSet: {
      DateTime t;
      int yy = 0;
      // A date with a figure that is not decimal, or that names no day, leaves the clock alone.
      if (!fromBcd(c[1], yy) || !fromBcd(c[2], t.month) || !fromBcd(c[3], t.day) || !fromBcd(c[4], t.hour) ||
          !fromBcd(c[5], t.minute) || !fromBcd(c[6], t.second))
        break;
      t.year = 2000 + yy;
      // Dates that name no day, such as the 30th of February, are refused here.
      if (!isValid(t)) break;
      clock_ = toSeconds(t);
      // The clock-set record follows the record's circular setting.
      if (logs) memory_.append(eventRecord(3, t), readSettings(model_, record_).circular);
      break;
    }
    case command::Pulse:
      // Letters 'a'..'f' are 0x61..0x66, so a tone whose high byte is one of them is taken as a
      // pulse rate.
      if (int rate = pulseRateFor(c[1]); rate > 0)
        pulseRate_ = rate;
      else
        toneHz_ = c[1] << 8 | c[2];
      break;
    case command::PulseOff: pulseRate_ = 0; break;
    case command::Beep: ++beeps_; break;
    case command::ClicksBoth: clicks_ = Clicks::Both; break;
    case command::ClicksPancake: clicks_ = Clicks::Pancake; break;
    case command::ClicksOff: clicks_ = Clicks::Off; break;
    case command::VolumeLoud: volume_ = Volume::Loud; break;
    case command::VolumeSoft: volume_ = Volume::Soft; break;
    default: break;  // an unknown command is only recorded, as a real instrument ignores it
  }
  // Every command refreshes the report, so a cleared memory or a moved pointer shows at once.
  refreshInput(readSettings(model_, record_));
}

}  // namespace sim
