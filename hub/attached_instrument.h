#pragma once
// One instrument as the hub sees it: ten HID data items bound to the agent's variables, the
// 8-byte command record and the 200-byte configuration block.
//
// Bytes 0-63 of the block are the instrument's feature record (type code in byte 0, serial
// number in bytes 1-16 up to the first 0 byte); bytes 64-199 are kept for the module.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/hid/hid_agent.h"

namespace hub {

using platform::hid::HidAgent;
using platform::hid::ReportKind;

// A data item, its place in the agent's variable list, and a copy of its description.
struct DataItem {
  std::string name;
  ReportKind kind = ReportKind::Input;
  int usagePage = 1;
  int usage = 0;
  int group = 1;  // 3 would match any group
  int variable = -1;  // -1: not bound
  int interfaceHandle = 0;  // kept when the binding is dropped, so removal can find the instrument
  int report = -1;
  std::optional<platform::hid::Variable> descriptor;  // copied when bound; read by nothing

  bool bound() const { return variable >= 0; }
  void drop() {
    variable = -1;
    report = -1;
    descriptor.reset();
  }
};

enum Item { wCPSa, wCPSb, wADCa, wADCb, wADCc, wStatus, wComm, bTS, abControl, abCalData, kItemCount };

class AttachedInstrument {
 public:
  static constexpr std::size_t kBlockSize = 200;
  static constexpr std::size_t kFeatureSize = 64;

  AttachedInstrument();
  ~AttachedInstrument();
  AttachedInstrument(const AttachedInstrument&) = delete;
  AttachedInstrument& operator=(const AttachedInstrument&) = delete;

  // Attaches to the agent's current interface. Items still unbound, or -1 when the
  // interface does not carry the instruments' vendor and product ID.
  int bind(HidAgent& agent);
  // Drops every binding and binds again on the instrument's interfaces that are still open,
  // then hooks the agent again. Items still unbound.
  int rebind();
  // Saves the agent's interface-closed and report-arrival handlers and installs our own,
  // which pass every event on to the saved ones.
  void hookAgent();
  void unhookAgent();

  bool readInput();
  // Takes the next input report only if one is already queued.
  bool readQueuedInput();
  bool readRecord();
  // The feature report as the instrument presents it now (a memory page during a download),
  // into `out` instead of the block, which keeps the instrument's record. Like readRecord,
  // `out` gets whatever the agent holds also when the read failed.
  bool readFeature(std::array<std::uint8_t, kFeatureSize>& out);
  bool writeRecord();
  bool sendCommand();

  // Raw value of the item (element 0 of an array); 0 when unbound.
  std::int64_t value(Item item) const;
  // Whether the instrument has unbound items of its own group (none while it has no group).
  bool hasUnboundOfGroup() const;
  // Whether the agent's current interface offers a variable for one of our unbound items.
  bool currentInterfaceCompletes() const;
  bool usesInterface(int handle) const;
  bool hooked() const { return hooked_; }
  int typeCode() const { return block[0]; }
  // The serial number: block bytes 1..16 up to the first 0 byte.
  std::string serial() const;

  std::array<std::uint8_t, 8> command{};
  std::array<std::uint8_t, kBlockSize> block{};
  // bTS of the last reading taken in. It stays with the instrument, not with a device
  // number: a removal renumbers the instruments after it.
  int lastStamp = 0;
  int vendorId = 0, productId = 0;

 private:
  int bindItems();
  void setReportIndexes();
  void dropInterface(int numStillOpen, const std::string& name, int handle);

  HidAgent* agent_ = nullptr;
  bool hooked_ = false;
  int group_ = 0;
  std::array<DataItem, kItemCount> items_;
  int controlVar_ = -1, calVar_ = -1;
  int inputReport_ = -1, outputReport_ = -1, featureReport_ = -1;
  decltype(platform::hid::AgentEvents::onIntfClosed) savedIntfClosed_;
  decltype(platform::hid::AgentEvents::onRptArrival) savedRptArrival_;
};

}  // namespace hub
