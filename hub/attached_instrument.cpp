/*
 * Binds a fixed table of ten HID data items to the agent's variables by kind and usage, and notes
 * which input, output and feature report each item belongs to. The command record and the
 * configuration block then move through those reports. bind checks the vendor and product ID and
 * binds on the agent's current interface. rebind drops every binding and binds again on the
 * still-open interfaces the items used. hookAgent and unhookAgent splice this object's handlers
 * into the agent's event chain, saving the earlier handlers and forwarding to them. Reads and
 * writes change the agent's current report and variable selection, and they need bind to have set
 * the agent first.
 */
#include "hub/attached_instrument.h"

#include <algorithm>
#include <cstring>

#include "models/instrument_model.h"

namespace hub {

// Copies name, kind and usage from the table; usagePage and group keep their defaults of 1.
AttachedInstrument::AttachedInstrument() {
  struct Def { const char* name; ReportKind kind; int usage; };
  static constexpr Def kItems[kItemCount] = {
      {"wCPSa", ReportKind::Input, 0x30},   {"wCPSb", ReportKind::Input, 0x31},
      {"wADCa", ReportKind::Input, 0x38},   {"wADCb", ReportKind::Input, 0x42},
      {"wADCc", ReportKind::Input, 0x41},   {"wStatus", ReportKind::Input, 0x40},
      {"wComm", ReportKind::Input, 0x46},   {"bTS", ReportKind::Input, 0x32},
      {"abControl", ReportKind::Output, 0x43}, {"abCalData", ReportKind::Feature, 0x44},
  };
  // The table is in Item enum order, so items_[wCPSa] through items_[abCalData] name the matching
  // entries.
  for (int i = 0; i < kItemCount; ++i) {
    items_[i].name = kItems[i].name;
    items_[i].kind = kItems[i].kind;
    items_[i].usage = kItems[i].usage;
  }
}

// Never touches the agent: removal and the farewell unhook explicitly, in the order the
// handler chain needs.
AttachedInstrument::~AttachedInstrument() = default;

int AttachedInstrument::bind(HidAgent& agent) {
  hooked_ = true;
  agent_ = &agent;
  vendorId = agent.currentVid();
  productId = agent.currentPid();
  // agent_ and the IDs are stored even when this check fails; no item is bound then.
  if (vendorId != models::kVendorId || productId != models::kProductId) return -1;
  const int unbound = bindItems();
  setReportIndexes();
  return unbound;
}

// Items already bound are skipped, so calling this again on another interface fills only the gaps
// and keeps earlier bindings.
int AttachedInstrument::bindItems() {
  int unbound = 0;
  for (auto& item : items_) {
    if (!item.bound()) {
      const int var = agent_->findVariable(item.kind, item.usagePage, item.usage);
      if (var >= 0) {
        item.variable = var;
        item.interfaceHandle = agent_->currentHandle();
        item.report = agent_->reportOfVariable(var);
        if (const auto* info = agent_->variableInfo(var)) item.descriptor = *info;
        agent_->setVariableName(var, item.name);
        if (agent_->setCurrentVariable(var)) agent_->setCurrentVarScaleMode(1);
        // The first bound item whose group is not 3 sets group_. With the default group of 1 on
        // every item, group_ becomes 1.
        if (group_ == 0 && item.group != 3) group_ = item.group;
      }
    }
    // The control and calibration variable indexes are refreshed from bound items, including items
    // bound on an earlier call.
    if (item.bound() && &item == &items_[abControl]) controlVar_ = item.variable;
    if (item.bound() && &item == &items_[abCalData]) calVar_ = item.variable;
    // For example, if only abCalData is missing, this returns 1.
    if (!item.bound()) ++unbound;
  }
  return unbound;
}

void AttachedInstrument::setReportIndexes() {
  // An index is overwritten only when the item has a report, so a missing item leaves the previous
  // index in place; rebind resets them to -1 first.
  if (items_[wCPSa].report >= 0) inputReport_ = items_[wCPSa].report;
  if (items_[abControl].report >= 0) outputReport_ = items_[abControl].report;
  if (items_[abCalData].report >= 0) featureReport_ = items_[abCalData].report;
}

int AttachedInstrument::rebind() {
  if (!agent_) return kItemCount;
  // Handles are collected before drop, and drop keeps interfaceHandle, so the item list still
  // tells which interfaces to revisit.
  std::set<int> handles;
  for (auto& item : items_) {
    if (item.interfaceHandle) handles.insert(item.interfaceHandle);
    item.drop();
  }
  inputReport_ = outputReport_ = featureReport_ = -1;
  controlVar_ = calVar_ = -1;
  int unbound = kItemCount;
  const int previous = agent_->currentInterface();
  // Because bindItems keeps earlier bindings, the count from its last call is the count left
  // unbound over all revisited interfaces.
  for (int i = 0; i < agent_->openCount(); ++i) {
    if (!handles.count(agent_->openHandle(i)) || !agent_->setCurrentInterface(i)) continue;
    unbound = bindItems();
  }
  // Restores the interface selection that the loop changed.
  if (previous >= 0) agent_->setCurrentInterface(previous);
  setReportIndexes();
  hookAgent();
  return unbound;
}

void AttachedInstrument::hookAgent() {
  if (!agent_) return;
  // The earlier handlers are saved before they are replaced, so every event can still be forwarded
  // to them.
  savedIntfClosed_ = agent_->events.onIntfClosed;
  savedRptArrival_ = agent_->events.onRptArrival;
  agent_->events.onIntfClosed = [this](int n, const std::string& name, int handle) { dropInterface(n, name, handle); };
  agent_->events.onRptArrival = [this](int inIntf, int all) {
    // The report-arrival handler only forwards; the saved handler is copied before the call.
    if (auto pass = savedRptArrival_) pass(inIntf, all);
  };
  hooked_ = true;
}

void AttachedInstrument::unhookAgent() {
  if (!hooked_ || !agent_) return;
  hooked_ = false;
  agent_->events.onIntfClosed = savedIntfClosed_;
  agent_->events.onRptArrival = savedRptArrival_;
}

void AttachedInstrument::dropInterface(int numStillOpen, const std::string& name, int handle) {
  for (auto& item : items_) {
    if (item.interfaceHandle != handle || !item.bound()) continue;
    // The report is read before drop, which resets it to -1.
    const int report = item.report;
    item.drop();
    // A report index is cleared only when the dropped item has the same kind and the same report.
    if (item.kind == ReportKind::Input && report == inputReport_) inputReport_ = -1;
    if (item.kind == ReportKind::Output && report == outputReport_) outputReport_ = -1;
    if (item.kind == ReportKind::Feature && report == featureReport_) featureReport_ = -1;
  }
  // Copy first: the handler further down the chain may free this instrument.
  if (auto pass = savedIntfClosed_) pass(numStillOpen, name, handle);
}

bool AttachedInstrument::readInput() {
  if (inputReport_ < 0 || !agent_->setCurrentReport(inputReport_)) return false;
  return agent_->readCurrentReport();
}

bool AttachedInstrument::readQueuedInput() {
  if (inputReport_ < 0 || !agent_->setCurrentReport(inputReport_)) return false;
  return agent_->readCurrentReport(0);
}

bool AttachedInstrument::readRecord() {
  std::array<std::uint8_t, kFeatureSize> record;
  // Only the first 64 bytes go through the feature report; bytes 64-199 of block are untouched.
  // The record is copied back even when the read failed.
  std::copy_n(block.begin(), kFeatureSize, record.begin());
  const bool ok = readFeature(record);
  std::copy(record.begin(), record.end(), block.begin());
  return ok;
}

bool AttachedInstrument::readFeature(std::array<std::uint8_t, kFeatureSize>& out) {
  if (featureReport_ < 0 || !agent_->setCurrentReport(featureReport_)) return false;
  const bool ok = agent_->readCurrentReport();
  // The copy is made also when the read failed, from whatever the agent holds.
  if (agent_->setCurrentVariable(calVar_))
    for (std::size_t i = 0; i < kFeatureSize; ++i)
      out[i] = static_cast<std::uint8_t>(agent_->currentVarValArray(static_cast<int>(i)));
  return ok;
}

bool AttachedInstrument::writeRecord() {
  if (featureReport_ < 0 || !agent_->setCurrentVariable(calVar_)) return false;
  // All 64 values are set on the variable before the report is selected and written.
  for (std::size_t i = 0; i < kFeatureSize; ++i) agent_->setCurrentVarValArray(static_cast<int>(i), block[i]);
  return agent_->setCurrentReport(featureReport_) && agent_->writeCurrentReport();
}

bool AttachedInstrument::sendCommand() {
  if (outputReport_ < 0 || !agent_->setCurrentVariable(controlVar_)) return false;
  // The 8 command bytes go into the control variable's array elements 0 to 7.
  for (std::size_t i = 0; i < command.size(); ++i) agent_->setCurrentVarValArray(static_cast<int>(i), command[i]);
  return agent_->setCurrentReport(outputReport_) && agent_->writeCurrentReport();
}

std::int64_t AttachedInstrument::value(Item item) const {
  const auto& it = items_[item];
  // Also 0 when no agent is set.
  return it.bound() && agent_ ? agent_->variableValue(it.variable) : 0;
}

bool AttachedInstrument::hasUnboundOfGroup() const {
  // group_ stays 0 until some item has been bound.
  if (group_ == 0) return false;
  for (const auto& item : items_)
    if (!item.bound() && (item.group == group_ || item.group == 3)) return true;
  return false;
}

bool AttachedInstrument::currentInterfaceCompletes() const {
  if (!agent_) return false;
  for (const auto& item : items_)
    if (!item.bound() && agent_->findVariable(item.kind, item.usagePage, item.usage) >= 0) return true;
  return false;
}

bool AttachedInstrument::usesInterface(int handle) const {
  // interfaceHandle survives drop, so an instrument still matches an interface it lost.
  for (const auto& item : items_)
    if (item.interfaceHandle == handle) return true;
  return false;
}

std::string AttachedInstrument::serial() const {
  // strnlen caps the length at 16, so no 0 byte is needed. For example, bytes "AB" then 0 give
  // "AB".
  const char* p = reinterpret_cast<const char*>(block.data() + 1);
  return std::string(p, strnlen(p, 16));
}

}  // namespace hub
