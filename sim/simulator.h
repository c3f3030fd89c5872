#pragma once
// The plugged instruments and simulated time. Each instrument meets its host through a port:
// a listening socket in the bus folder (frames in platform/hid/sim_wire.h), or with `uhid`
// a kernel HID device made through /dev/uhid, served by the same instrument model.
//
// Time is given, never read: advanceTo(elapsed ms) runs every simulated second that is due
// by then, so a driver that is late catches up and the seconds never drift; a test calls
// advanceSeconds(n) instead and stays deterministic. All calls and the watcher's callbacks
// must come from one thread.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/fd_watcher.h"
#include "platform/status.h"
#include "platform/hid/report_recording.h"
#include "sim/instrument_port.h"
#include "sim/simulated_instrument.h"

namespace sim {

struct SimOptions {
  std::string bus;            // the bus folder
  bool uhid = false;          // kernel HID devices instead of the bus folder
  std::string uhidPath = "/dev/uhid";
  int secondMs = 1000;        // length of a simulated second in real milliseconds
  std::uint64_t seed = 1;     // of every instrument's count stream
  DateTime start{2026, 1, 1, 12, 0, 0};  // instruments' clocks at simulated second 0
  std::size_t inputQueue = 64;  // input reports a connection holds unread, as hidraw does
};

class Simulator {
 public:
  Simulator(platform::FdWatcher& watcher, SimOptions options);
  ~Simulator();  // unplugs every instrument
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Prepares the bus folder and removes sockets that dead simulators left in it; with uhid,
  // checks that /dev/uhid can be used.
  platform::Status start();

  platform::Status plug(const PlugSpec& spec);
  // Plugs an interface of a report recording, played back under the name `serial`.
  platform::Status replay(const platform::hid::RecordedDevice& recording, const std::string& serial);
  // `who` is a serial number, or "SERIAL@N" for the N-th plugged instrument of that serial
  // (1-based) when several share it; a plain serial names the first.
  platform::Status unplug(const std::string& who);
  void unplugAll();
  // A simulated instrument; null for a replayed recording.
  SimulatedInstrument* find(const std::string& who);
  bool isReplay(const std::string& who);
  // "SERIAL@N" of the device plugged last, empty when none is.
  std::string lastPlugged() const;
  std::vector<SimulatedInstrument*> instruments();

  // Runs every simulated second and every report interval due by elapsedMs.
  void advanceTo(std::int64_t elapsedMs);
  void advanceSeconds(std::int64_t n);
  // Between readings an instrument sends its current report again every tenth of a second,
  // as a USB instrument keeps answering the host's polls: the same time stamp, queued for
  // every reader like any other report. advanceTo calls it; a driver with its own clock may.
  void repeatReports();
  std::int64_t seconds() const { return seconds_; }
  // Elapsed real milliseconds at which the next simulated second or repeated report is due.
  std::int64_t nextDueMs() const;
  DateTime now() const;
  const SimOptions& options() const { return options_; }
  // Connections currently open to the instrument's socket (with uhid: 1 while its hidraw
  // node is open).
  int connections(const std::string& who);
  // With uhid, the instrument's hidraw node ("/dev/hidraw3"); empty when none appeared.
  std::string hidrawNode(const std::string& who);

 private:
  struct Plugged {
    std::unique_ptr<PluggedDevice> device;
    SimulatedInstrument* instrument = nullptr;  // the device, when it is one
    std::int64_t pluggedMs = 0;                 // simulated ms at plugging
    std::unique_ptr<InstrumentPort> port;
  };

  Plugged* lookup(const std::string& who);
  platform::Status attach(Plugged p);
  // Simulated milliseconds since the start.
  std::int64_t simulatedMs() const { return std::max(seconds_ * 1000, repeats_ * 100); }
  void present(Plugged& p);
  void tick();
  std::int64_t reportIntervalMs() const { return std::max(1, options_.secondMs / 10); }

  platform::FdWatcher& watcher_;
  SimOptions options_;
  std::list<Plugged> plugged_;
  std::int64_t seconds_ = 0;
  std::int64_t repeats_ = 0;  // report intervals run
  std::uint64_t plugCount_ = 0;
};

}  // namespace sim
