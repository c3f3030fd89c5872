#pragma once
// One simulated instrument: its record, its readings, its memory and clock, and what it does
// with every command record the hub sends. Pure state: no sockets, no clock of its own;
// whoever owns it calls second() once per simulated second. Its reports as a HID host
// exchanges them (PluggedDevice) are what every carrier of reports serves.

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "models/instrument_model.h"
#include "platform/status.h"
#include "sim/clock.h"
#include "sim/feature_record.h"
#include "sim/log_memory.h"
#include "sim/plugged_device.h"
#include "sim/reports.h"

namespace sim {

inline constexpr double kDefaultCps = 5.0;  // a quiet background

struct PlugSpec {
  int type = 0;
  std::string serial;
  double cps = kDefaultCps;
  std::vector<std::uint32_t> counts;               // one per second first, then the rate
  std::optional<std::vector<std::uint8_t>> memory;  // raw pages; none: the instrument logs its own
  std::uint16_t vendorId = models::kVendorId;
  std::uint16_t productId = models::kProductId;
};

// The command bytes the instrument understands (byte 0 of the command record).
namespace command {
inline constexpr std::uint8_t KeepAlive = 0x00;
inline constexpr std::uint8_t Identify = 'A';
inline constexpr std::uint8_t Leave = 'X';
inline constexpr std::uint8_t Refresh = 'F';
inline constexpr std::uint8_t MemoryPage = 'M';  // also "volume medium" on models without memory
inline constexpr std::uint8_t Clear = 'C';
inline constexpr std::uint8_t ResetPointer = 'R';
inline constexpr std::uint8_t ClockSet = 'T';
inline constexpr std::uint8_t Pulse = 'P';      // 'a'..'f' follow; any other bytes: a tone
inline constexpr std::uint8_t PulseOff = 'p';
inline constexpr std::uint8_t Beep = 'b';       // shares its byte with the click source "peanut"
inline constexpr std::uint8_t ClicksBoth = 'c';
inline constexpr std::uint8_t ClicksPancake = 'a';
inline constexpr std::uint8_t ClicksOff = 'f';
inline constexpr std::uint8_t VolumeLoud = 'H';
inline constexpr std::uint8_t VolumeSoft = 'L';
}  // namespace command

enum class Volume { Loud, Medium, Soft };
enum class Clicks { Both, Pancake, Peanut, Off };

class SimulatedInstrument final : public PluggedDevice {
 public:
  // The serial must fit the record's room for it (16, 15 or 8 characters by family).
  static platform::Status check(const PlugSpec& spec);
  SimulatedInstrument(const PlugSpec& spec, std::uint64_t seed, const DateTime& now);

  int type() const { return type_; }
  const models::InstrumentModel& model() const { return model_; }
  const std::string& serial() const { return serial_; }
  std::uint16_t vendorId() const override { return vendor_; }
  std::uint16_t productId() const override { return product_; }
  std::string productName() const override { return std::string(model_.typeName); }
  std::string serialNumber() const override { return serial_; }
  const std::vector<std::uint8_t>& descriptor() const override { return instrumentDescriptor(); }

  // One simulated second: a new reading with a new time stamp.
  void second() override;

  // The reports with their ID byte; the instrument numbers none of them, so an output or
  // feature report with another ID, or of another size, is refused with -EINVAL.
  std::vector<std::uint8_t> inputReport() const override;
  int takeOutput(std::span<const std::uint8_t> report) override;
  // Never more than asked for, as hidraw hands over no more than the caller's buffer.
  std::vector<std::uint8_t> featureReport(std::uint8_t reportId, std::size_t length) override;
  int takeFeature(std::span<const std::uint8_t> report) override;

  const InputReport& input() const { return input_; }
  // The feature report as presented now: the record, or the memory page last asked for.
  FeatureRecord feature() const;
  const FeatureRecord& record() const { return record_; }
  // A new record from the hub (payload without the ID byte). Returns the bytes taken, or
  // -EINVAL for a record of the wrong size. The type code is the instrument's own and stays.
  int setFeature(std::span<const std::uint8_t> payload);
  void command(const CommandRecord& c);

  void setRate(double cps) { cps_ = cps; }
  void setCounts(std::vector<std::uint32_t> counts);

  const CommandRecord& lastCommand() const { return lastCommand_; }
  std::uint64_t keepAlives() const { return keepAlives_; }
  // Every command record other than keep-alive since the previous call, oldest first.
  std::vector<CommandRecord> takeCommands();

  int pulseRate() const { return pulseRate_; }  // test pulses per second, 0 when off
  int toneHz() const { return toneHz_; }
  Volume volume() const { return volume_; }
  Clicks clicks() const { return clicks_; }
  int beeps() const { return beeps_; }
  bool attached() const { return attached_; }  // between "identify" and "leave"
  DateTime clock() const { return fromSeconds(clock_); }
  const LogMemory& memory() const { return memory_; }
  std::uint32_t lastCounts() const { return lastCounts_; }

  // Faults a failing instrument shows, for tests of the hub's handling of them.
  struct Faults {
    std::optional<int> stuckPage;  // presents this memory page whatever page is asked for
    bool featureFails = false;     // answers a feature request with an empty report
  };
  Faults faults;

 private:
  std::uint32_t nextCounts();
  std::uint32_t displayValue(const LogSettings& s) const;
  void logSecond(std::uint32_t counts, const LogSettings& s);
  void writeHistory();
  void refreshInput(const LogSettings& s);

  int type_;
  const models::InstrumentModel& model_;
  std::string serial_;
  std::uint16_t vendor_, product_;
  FeatureRecord record_;
  std::optional<int> presentedPage_;
  InputReport input_{};
  std::uint8_t timeStamp_ = 0;
  std::uint16_t cycle_ = 0;
  std::mt19937_64 random_;
  double cps_;
  std::deque<std::uint32_t> exactCounts_;
  std::deque<std::uint32_t> recent_;  // the last seconds' counts, for the display's average
  std::uint32_t lastCounts_ = 0;
  std::uint64_t totalCounts_ = 0;
  std::int64_t clock_;
  LogMemory memory_;
  // The interval summary being gathered.
  int intervalSeconds_ = 0;
  std::uint32_t intervalTotal_ = 0, intervalHigh_ = 0, intervalLow_ = 0;
  int highSecond_ = 0, lowSecond_ = 0;

  CommandRecord lastCommand_{};
  std::uint64_t keepAlives_ = 0;
  std::deque<CommandRecord> commands_;
  int pulseRate_ = 0, toneHz_ = 0, beeps_ = 0;
  Volume volume_ = Volume::Loud;
  Clicks clicks_ = Clicks::Both;
  bool attached_ = false;
};

}  // namespace sim
