/*
 * Keeps every plugged device in a list, each paired with the port that carries its reports, and
 * steps simulated time for all of them. plug and replay build a device; attach opens a uhid or bus
 * port for it and adds it to the list only when the port opened. advanceTo works out from elapsed
 * real time which whole seconds and tenth-of-a-second repeats are due, in order; each one hands
 * every device its simulated age and sends its current input report through the port.
 */
#include "sim/simulator.h"

#include <unistd.h>

#include <chrono>

#include <algorithm>

#include "sim/bus_port.h"
#include "sim/replayed_device.h"
#include "sim/uhid_port.h"

namespace sim {
using platform::Fault;
using platform::Status;

Simulator::Simulator(platform::FdWatcher& watcher, SimOptions options)
    : watcher_(watcher), options_(std::move(options)) {
  // A zero or negative length would make every second due at 0 ms, so advanceTo would never
  // return.
  if (options_.secondMs < 1) options_.secondMs = 1;
}

Simulator::~Simulator() { unplugAll(); }

Status Simulator::start() { return options_.uhid ? checkUhid(options_.uhidPath) : prepareBus(options_.bus); }

DateTime Simulator::now() const { return fromSeconds(toSeconds(options_.start) + seconds_); }

Status Simulator::plug(const PlugSpec& spec) {
  if (Status st = SimulatedInstrument::check(spec); !st) return st;
  Plugged p;
  // plugCount_ makes each instrument's stream differ from the others under one seed; it grows only
  // on a successful attach, so a failed plug leaves the same seed for the next one.
  const std::uint64_t seed = options_.seed * 0x9E3779B97F4A7C15ull + plugCount_;
  auto instrument = std::make_unique<SimulatedInstrument>(spec, seed, now());
  p.instrument = instrument.get();
  p.device = std::move(instrument);
  return attach(std::move(p));
}

Status Simulator::replay(const platform::hid::RecordedDevice& recording, const std::string& serial) {
  if (recording.descriptor.empty())
    return Status::fail(Fault::BadData, "recorded interface " + std::to_string(recording.number) + " has no descriptor");
  Plugged p;
  p.device = std::make_unique<ReplayedDevice>(recording, serial);
  return attach(std::move(p));
}

Status Simulator::attach(Plugged p) {
  // Simulated age counts from here, so a device plugged late starts at 0.
  p.pluggedMs = simulatedMs();
  p.device->elapsed(0);
  Status st;
  if (options_.uhid) {
    // Names this device among the machine's HID devices, so its hidraw node can be found.
    const std::string phys = "vantor-sim/" + std::to_string(::getpid()) + "/" + std::to_string(plugCount_);
    st = UhidPort::open(watcher_, *p.device, phys, std::chrono::seconds(2), p.port, options_.uhidPath);
  } else {
    st = BusPort::open(watcher_, *p.device, options_.bus, plugCount_, options_.inputQueue, p.port);
  }
  if (!st) return st;
  ++plugCount_;
  plugged_.push_back(std::move(p));
  return Status::success();
}

std::string Simulator::lastPlugged() const {
  if (plugged_.empty()) return {};
  const std::string serial = plugged_.back().device->serialNumber();
  // The last device is counted too, so with serials A, B, A this gives "A@2", the same N that
  // lookup counts from the front.
  const auto same = std::count_if(plugged_.begin(), plugged_.end(),
                                  [&](const Plugged& p) { return p.device->serialNumber() == serial; });
  return serial + "@" + std::to_string(same);
}

bool Simulator::isReplay(const std::string& who) {
  Plugged* p = lookup(who);
  return p && !p->instrument;
}

Simulator::Plugged* Simulator::lookup(const std::string& who) {
  // An exact match comes first, so a serial that itself holds '@' is still found.
  for (auto& p : plugged_)
    if (p.device->serialNumber() == who) return &p;
  const auto at = who.rfind('@');
  if (at == std::string::npos || at + 1 == who.size()) return nullptr;
  const std::string serial = who.substr(0, at);
  int n = 0;
  for (char c : who.substr(at + 1)) {
    // The cap keeps n from overflowing. "A@0" never brings n to 0 below, so it finds nothing.
    if (c < '0' || c > '9' || n > 100000) return nullptr;
    n = n * 10 + (c - '0');
  }
  for (auto& p : plugged_)
    if (p.device->serialNumber() == serial && --n == 0) return &p;
  return nullptr;
}

SimulatedInstrument* Simulator::find(const std::string& who) {
  Plugged* p = lookup(who);
  return p ? p->instrument : nullptr;
}

std::vector<SimulatedInstrument*> Simulator::instruments() {
  std::vector<SimulatedInstrument*> out;
  for (auto& p : plugged_)
    if (p.instrument) out.push_back(p.instrument);
  return out;
}

int Simulator::connections(const std::string& who) {
  Plugged* p = lookup(who);
  return p ? p->port->connections() : 0;
}

std::string Simulator::hidrawNode(const std::string& who) {
  Plugged* p = lookup(who);
  auto* port = p ? dynamic_cast<UhidPort*>(p->port.get()) : nullptr;
  return port ? port->hidrawNode() : std::string();
}

Status Simulator::unplug(const std::string& who) {
  Plugged* p = lookup(who);
  if (!p) return Status::fail(Fault::NotFound, "no instrument " + who);
  // Removing the entry destroys its port before its device, as Plugged declares the port last, so
  // the port never outlives the device it refers to.
  plugged_.remove_if([p](const Plugged& x) { return &x == p; });
  return Status::success();
}

void Simulator::unplugAll() { plugged_.clear(); }

void Simulator::tick() {
  // Counted before presenting, so each report carries the new age.
  ++seconds_;
  for (auto& p : plugged_) {
    p.device->second();
    present(p);
  }
}

void Simulator::repeatReports() {
  for (auto& p : plugged_) present(p);
}

void Simulator::present(Plugged& p) {
  // simulatedMs is always 1000 per second and 100 per repeat, whatever secondMs is.
  p.device->elapsed(simulatedMs() - p.pluggedMs);
  auto report = p.device->inputReport();
  // A replayed device has nothing to say before its first recorded report.
  if (!report.empty()) p.port->deliver(report);
}

std::int64_t Simulator::nextDueMs() const {
  return std::min((seconds_ + 1) * options_.secondMs, (repeats_ + 1) * reportIntervalMs());
}

void Simulator::advanceTo(std::int64_t elapsedMs) {
  for (;;) {
    const std::int64_t second = (seconds_ + 1) * options_.secondMs;
    const std::int64_t repeat = (repeats_ + 1) * reportIntervalMs();
    // With secondMs 1000 and a start at 0, advanceTo(250) runs the repeats due at 100 and 200 and
    // stops, because the next one is due at 300.
    if (std::min(second, repeat) > elapsedMs) return;
    if (repeat < second) {
      ++repeats_;
      repeatReports();
    } else {
      // A new reading takes the place of a repeat due at the same moment.
      if (repeat == second) ++repeats_;
      tick();
    }
  }
}

void Simulator::advanceSeconds(std::int64_t n) {
  // Only seconds run here; repeats_ does not move.
  for (std::int64_t i = 0; i < n; ++i) tick();
}

}  // namespace sim
