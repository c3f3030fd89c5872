// Polling of the instruments' input reports and relay of new readings to the modules.
//
// A reading is new when its time stamp item bTS differs from the last one the instrument
// gave. Count-rate models relay count + 1 (kind 0); data-logging models relay count + 1
// and then "DISP<display value>_<unit name>" (kind 3).

#include "hub/hub.h"
#include "models/instrument_model.h"

namespace hub {

void Hub::pollInstruments() {
  if (pollPaused) return;
  Busy busy(*this);
  readInputReports();
  ++tickCount_;
  if (tickCount_ > 2 && !instruments_.empty()) {
    for (int n = 0; n < deviceCount(); ++n) {
      // Nothing may come between a page request and the page being read.
      if (instruments_[n].get() == downloading_) continue;
      instruments_[n]->command[0] = 0x00;
      instruments_[n]->sendCommand();  // a failed keep-alive is not reported
    }
    tickCount_ = 0;
  }
  // A read that found its device gone closes it now, rather than a tick later.
  ctx_.agent.closeGoneInterfaces();
}

void Hub::readInputReports() {
  // Inside a memory download's wait between pages, a pass takes only reports already
  // queued: waiting for one would stretch the download's pages.
  const bool waitForReports = downloading_ == nullptr;
  for (int n = 0; n < deviceCount(); ++n) {
    AttachedInstrument* inst = instruments_[n].get();
    if (inst == downloading_) continue;
    // The first read waits for a report; those already queued behind it are taken too,
    // without waiting, so that an instrument that fell behind catches up within the tick.
    for (bool read = waitForReports ? inst->readInput() : inst->readQueuedInput(); read;
         read = inst->readQueuedInput()) {
      const int stamp = static_cast<int>(inst->value(bTS));
      if (stamp == inst->lastStamp) continue;
      inst->lastStamp = stamp;
      decodeReading(n, *inst);
      // A module's answer to the relay may have changed the list under us.
      if (n >= deviceCount() || instruments_[n].get() != inst) break;
      // A module passed over for not answering cost its time-out on this reading; those
      // queued behind it wait for the next tick, so that it cannot hold up the others.
      if (moduleSilent(n)) break;
    }
    if (n >= deviceCount()) break;
  }
}

void Hub::takeNewestReading(int n) {
  AttachedInstrument* inst = instrument(n);
  if (!inst) return;
  // Bounded: the queue holds a few dozen; an instrument that keeps sending must not hold us.
  int taken = 0;
  while (taken < 4096 && inst->readQueuedInput()) ++taken;
  if (taken == 0) return;
  const int stamp = static_cast<int>(inst->value(bTS));
  if (stamp == inst->lastStamp) return;
  inst->lastStamp = stamp;
  decodeReading(n, *inst);
}

void Hub::decodeReading(int n, AttachedInstrument& inst) {
  const int type = inst.typeCode();
  const models::InstrumentModel& model = models::modelFor(type);
  auto v = [&](Item item) { return std::to_string(inst.value(item)); };
  // Written in one go and shown once, before anything is relayed: a module's answer to
  // the relay may reshape the grid.
  auto& cells = display.column(n);
  auto cell = [&](int row, std::string text) { cells[row] = std::move(text); };
  auto identity = [&](std::string typeText) {
    serialTable_[n] = serialOf(n);
    cell(8, serialTable_[n]);
    cell(9, std::to_string(n));
    cell(10, std::move(typeText));
    display.notify(Display::Part::Grid, n);
  };

  switch (model.reports) {
    case models::ReportFamily::CountRate: {
      cell(0, "wCPSa = " + v(wCPSa));
      for (int row : {1, 2, 3, 4, 6}) cell(row, "");
      cell(7, "bTS = " + v(bTS));
      identity(std::to_string(type));
      sendCount(n, static_cast<std::uint32_t>(inst.value(wCPSa) + 1));
      break;
    }
    case models::ReportFamily::TwoChannel: {
      cell(0, "wCPSa = " + v(wCPSa));
      cell(1, "wCPSb = " + v(wCPSb));
      for (int row : {2, 3, 4, 5, 6}) cell(row, "");
      cell(7, "bTS = " + v(bTS));
      identity(std::to_string(type));
      break;
    }
    case models::ReportFamily::DataLogging: {
      const std::uint32_t count = static_cast<std::uint32_t>(inst.value(wCPSa) + 65536 * inst.value(wCPSb));
      const std::uint32_t shown = static_cast<std::uint32_t>(inst.value(wADCa) + 65536 * inst.value(wADCb));
      const std::string unit = models::unitName(model, static_cast<int>(inst.value(wADCc)));
      cell(0, "CPS = " + std::to_string(count));
      cell(1, "");
      cell(2, "Disp = " + std::to_string(shown));
      cell(3, model.showsUnitCode ? v(wADCc) : "");
      cell(4, "Units = " + unit);
      cell(5, "wPtrLoc = " + v(wStatus));
      cell(6, inst.value(wComm) != 0 ? "Buffer Full" : "");
      cell(7, "bTS = " + v(bTS));
      identity(std::to_string(type));
      // A module that did not take the count is skipped for the rest of this reading.
      if (sendCount(n, count + 1)) sendText(n, "DISP" + std::to_string(shown) + "_" + unit);
      if (count + 1 > 40000) display.appendLog(std::to_string(count + 1));
      break;
    }
    case models::ReportFamily::Undecoded: {
      cell(0, "wCPSa = " + v(wCPSa));
      cell(1, "wCPSb = " + v(wCPSb));
      cell(2, "wADCa = " + v(wADCa));
      cell(3, "wADCb = " + v(wADCb));
      cell(4, "wADCc = " + v(wADCc));
      cell(5, "wPtrLoc = " + v(wStatus));
      cell(6, "nCycleCounter = " + v(wComm));
      cell(7, "bTS = " + v(bTS));
      identity("?");
      break;
    }
  }
}

}  // namespace hub
