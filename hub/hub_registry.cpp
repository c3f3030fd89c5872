// Start-up, identification and removal of instruments, the device list, the farewell.

#include <algorithm>

#include "hub/hub.h"
#include "models/instrument_model.h"

namespace hub {

using platform::Status;

Hub::Hub(HubContext ctx) : ctx_(std::move(ctx)) {}

// Runs the farewell unless it has already run; farewellDone_ makes a second call return at once,
// so an exit through exitProgram followed by destruction sends it only once.
Hub::~Hub() { farewell(); }

Status Hub::start() {
  tickCount_ = 0;
  anyOpen_ = false;
  // While startingUp_ is set, a connect event opens nothing itself: openInstruments below does the
  // opening, and the flag is cleared again on both return paths.
  startingUp_ = true;
  for (auto& s : serialTable_) s.clear();
  display.devices.clear();
  setCaption(kTitle);

  Status s = ctx_.link.registerWindow(
      kWindowClass, kTitle, [this](const platform::link::Message& m) { return receive(m); }, &window_);
  if (!s) {
    startingUp_ = false;
    return s;
  }

  auto& events = ctx_.agent.events;
  events.onConnect = [this](int, const std::string&) {
    if (!startingUp_) ctx_.agent.openAll();
  };
  events.onDisconnect = [this](int, const std::string&) { display.appendLog("Device disconnected"); };
  events.onOpenIntf = [this](int c, int o, int n, const std::string& name) { identify(c, o, n, name); };
  installOwnHandlers();
  events.onRptSelection = [](int) {};
  // A failed agent start-up is only logged: start still opens instruments and reports success.
  if (Status a = ctx_.agent.startup(); !a) display.appendLog("HID: " + platform::describe(a));

  openInstruments();
  display.serialControlsEnabled = !instruments_.empty();
  display.notify(Display::Part::SerialControls);
  startingUp_ = false;
  return Status::success();
}

void Hub::installOwnHandlers() {
  ctx_.agent.events.onIntfClosed = [this](int n, const std::string& name, int h) { remove(n, name, h); };
  ctx_.agent.events.onRptArrival = [](int, int) {};
}

void Hub::openInstruments() {
  auto& settings = ctx_.agent.settings;
  settings.vidToMatch = models::kVendorId;
  settings.pidToMatch = models::kProductId;
  settings.searchOnVid = settings.searchOnPid = true;
  bool opened = ctx_.agent.openAll();
  // One retry of the open; anyOpen_ keeps whether the second attempt found anything.
  if (!opened) opened = ctx_.agent.openAll();
  anyOpen_ = opened;
}

AttachedInstrument* Hub::instrument(int n) {
  return n >= 0 && n < deviceCount() ? instruments_[n].get() : nullptr;
}

std::string Hub::serialOf(int n) const {
  // Empty before any instrument has opened, and for an index outside the list.
  if (!anyOpen_ || n < 0 || n >= deviceCount()) return {};
  return instruments_[n]->serial();
}

void Hub::identify(int, int, int, const std::string&) {
  Busy busy(*this);
  // An interface that brings items the newest instrument still lacks is part of it.
  AttachedInstrument* inst = nullptr;
  bool isNew = true;
  // The interface joins the newest instrument only when that instrument still has unbound items of
  // its group and this interface completes them; otherwise a new instrument is made for it.
  if (!instruments_.empty() && instruments_.back()->hasUnboundOfGroup() &&
      instruments_.back()->currentInterfaceCompletes()) {
    inst = instruments_.back().get();
    isNew = false;
  }
  std::unique_ptr<AttachedInstrument> fresh;
  if (isNew) {
    fresh = std::make_unique<AttachedInstrument>();
    inst = fresh.get();
  }
  const int bound = inst->bind(ctx_.agent);
  if (isNew) {
    // A new instrument that failed to bind, or that would go past kMaxDevices, is dropped: fresh
    // is destroyed on return, and only the over-limit case is logged.
    if (bound < 0 || deviceCount() >= kMaxDevices) {
      if (bound >= 0) display.appendLog("More than 256 instruments: one more was not taken in");
      return;
    }
    instruments_.push_back(std::move(fresh));
    inst->hookAgent();
  }
  anyOpen_ = true;

  // Up to four record reads. tries ends as the number used: a success on the second read leaves 2,
  // shown as " (2 tries)" in the device list.
  int tries = 0;
  while (tries < 4) {
    ++tries;
    if (inst->readRecord()) break;
  }
  rebuildDeviceList(tries);
  // Selects the newest device number, e.g. "2" with three instruments attached.
  display.devNumText = std::to_string(deviceCount() - 1);
  display.notify(Display::Part::Devices);

  inst->command[0] = 'A';
  inst->sendCommand();
  openModuleWindows(inst->typeCode());
  afterDeviceChange(deviceCount());
  setCaption("Vantor USB -- " + std::to_string(deviceCount()) + " Devices Connected");
}

void Hub::setCaption(std::string caption) {
  // Modules and outside tools see the caption in the hub window's greeting.
  if (window_) ctx_.link.setCaption(window_, caption);
  display.setCaption(std::move(caption));
}

void Hub::rebuildDeviceList(int tries) {
  display.devices.clear();
  display.devNumItems.clear();
  for (int i = 0; i < deviceCount(); ++i) {
    std::string line = "Device " + std::to_string(i) + ", SN " + serialOf(i) + ", type = " +
                       std::string(models::typeName(instruments_[i]->typeCode()));
    // Only identify passes tries above zero. remove passes 0, so its list carries no tries suffix
    // and leaves serialTable_ untouched.
    if (tries > 0) {
      line += " (" + std::to_string(tries) + " tries)";
      serialTable_[i] = serialOf(i);
    }
    display.devices.push_back(std::move(line));
    display.devNumItems.push_back(std::to_string(i));
  }
  display.notify(Display::Part::Devices);
}

void Hub::afterDeviceChange(int columns) {
  display.serialControlsEnabled = !instruments_.empty();
  display.notify(Display::Part::SerialControls);
  display.resetGrid(columns);
}

void Hub::remove(int, const std::string&, int handle) {
  Busy busy(*this);
  if (ctx_.beep) ctx_.beep();
  // Walks backwards so that erasing index n shifts only entries already checked; every instrument
  // using the closed handle is removed, not just the first.
  for (int n = deviceCount() - 1; n >= 0; --n) {
    if (!instruments_[n]->usesInterface(handle)) continue;
    // Unhooked first, then parked in retired_, which keeps the object alive until farewell clears
    // that list.
    instruments_[n]->unhookAgent();
    // We may be inside this instrument's own event handler: free it later.
    retired_.push_back(std::move(instruments_[n]));
    instruments_.erase(instruments_.begin() + n);
  }
  installOwnHandlers();
  for (auto& inst : instruments_) inst->rebind();
  rebuildDeviceList(0);
  afterDeviceChange(deviceCount());
  setCaption("Vantor USB Beta -- " + std::to_string(deviceCount()) + " Devices Connected");
}

void Hub::farewell() {
  if (farewellDone_) return;
  farewellDone_ = true;
  // Each instrument is sent 'X' and its module "EXIT"; an exception is logged, and the loop goes
  // on with the next instrument.
  for (int n = 0; n < deviceCount(); ++n) {
    // Each step on its own: a gone instrument or module must not stop the others' farewell.
    try {
      instruments_[n]->command[0] = 'X';
      instruments_[n]->sendCommand();
      sendText(n, "EXIT");
    } catch (const std::exception& e) {
      display.appendLog(std::string("Farewell: ") + e.what());
    }
  }
  for (auto& inst : instruments_) inst->unhookAgent();
  // Handlers are cleared before the shutdown, so nothing the agent reports while shutting down
  // reaches remove, identify or the log.
  ctx_.agent.events = {};
  ctx_.agent.shutdown();
  instruments_.clear();
  // Retired instruments are freed only after the agent has shut down.
  retired_.clear();
  if (window_) ctx_.link.unregisterWindow(window_);
  window_ = 0;
}

}  // namespace hub
