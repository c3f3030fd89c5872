#pragma once
// Raw-report recording: every report the hub reads from, writes to and exchanges with its
// instruments, time-stamped, one line each, so that a user can send a recording that
// reproduces a problem and `vantor-sim --replay FILE` can play it back as the instrument.
//
// The file is text, one event a line, fields separated by one blank, bytes as lower-case hex
// digits without separators, every report with its report-ID byte first:
//
//   # vantor-usb report recording 1
//   MS DEV open VID PID            an interface opened; VID and PID four hex digits
//   MS DEV path TEXT               where it was (the rest of the line)
//   MS DEV name TEXT               the product name it gave (the rest of the line, maybe empty)
//   MS DEV descriptor HEX          its report descriptor
//   MS DEV input HEX               an input report read
//   MS DEV output HEX              an output report written
//   MS DEV get-feature ID LEN HEX  a feature report asked for (ID, LEN decimal) and the answer
//   MS DEV set-feature HEX         a feature report written
//   MS DEV fail OP TEXT            OP (input, output, get-feature, set-feature) failed: why
//   MS DEV close
//
// MS counts milliseconds from the start of the recording, DEV numbers the interfaces 1, 2, ...
// in the order they were opened. Lines starting with '#' are comments. A read that found no
// report within its time is not recorded: the hub polls far more often than reports come.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/device_source.h"
#include "platform/status.h"

namespace platform::hid {

// The file being written. Each event is one write(2) of a whole line, so a recording is
// complete up to the moment the program died, whatever killed it.
class ReportRecorder {
 public:
  static Status open(const std::string& path, std::shared_ptr<ReportRecorder>& out);
  ~ReportRecorder();
  ReportRecorder(const ReportRecorder&) = delete;
  ReportRecorder& operator=(const ReportRecorder&) = delete;

  int newDevice() { return ++devices_; }
  // "MS DEV " + event.
  void record(int device, std::string_view event);

 private:
  ReportRecorder() = default;
  int fd_ = -1;
  int devices_ = 0;
  std::int64_t startNs_ = 0;
};

// A source whose devices record what passes through them.
class RecordingSource final : public DeviceSource {
 public:
  RecordingSource(std::unique_ptr<DeviceSource> inner, std::shared_ptr<ReportRecorder> recorder)
      : inner_(std::move(inner)), recorder_(std::move(recorder)) {}
  Status start(FdWatcher& watcher, Arrived arrived, Left left, std::vector<DeviceEntry>& present) override {
    return inner_->start(watcher, std::move(arrived), std::move(left), present);
  }
  void stop() override { inner_->stop(); }
  Status open(const DeviceEntry& entry, std::unique_ptr<RawHidDevice>& device) override;

 private:
  std::unique_ptr<DeviceSource> inner_;
  std::shared_ptr<ReportRecorder> recorder_;
};

// One recorded event of one interface, as read back.
struct RecordedEvent {
  enum class Kind { Input, Output, GetFeature, SetFeature, Fail };
  std::int64_t ms = 0;
  Kind kind = Kind::Input;
  std::uint8_t reportId = 0;  // get-feature
  std::size_t length = 0;     // get-feature: the length asked for
  std::vector<std::uint8_t> report;
};

struct RecordedDevice {
  int number = 0;
  std::int64_t openedMs = 0;
  std::uint16_t vendorId = 0, productId = 0;
  std::string path, name;
  std::vector<std::uint8_t> descriptor;
  std::vector<RecordedEvent> events;  // in the order of the file
};

// Reads a recording back, every interface in the order they were opened. A line that is
// not one of the events above fails with BadData naming its number.
Status parseRecording(std::string_view text, std::vector<RecordedDevice>& out);

}  // namespace platform::hid
