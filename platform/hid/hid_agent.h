#pragma once
// The hub's window on HID: lists interfaces from any number of sources (hidraw, simulated
// buses), opens those whose vendor and product match, and offers their reports and
// variables by index, with a "current" interface, report and variable as the hub's
// protocol code expects.
//
// Indexes: open interfaces are numbered 0..openCount()-1 in the order they were opened (a
// closing renumbers the later ones). Report and variable indexes are global and never
// reused while the agent lives, so an index kept by the caller either still names the same
// thing or names nothing (-1 answers and zero values), never another device's variable.
// Interface handles are positive numbers, unique for the agent's life.
//
// Events run on the watcher's thread, from inside startup(), openAll(), the watcher's
// callbacks, closeGoneInterfaces() and shutdown(); never from inside a read or write, so a
// caller iterating its instruments is not pulled out from under by a removal.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fd_watcher.h"
#include "platform/hid/device_source.h"
#include "platform/hid/report_descriptor.h"
#include "platform/status.h"

namespace platform::hid {

struct AgentEvents {
  // An interface appeared; numConnected includes it.
  std::function<void(int numConnected, const std::string& newIntfName)> onConnect;
  // An interface disappeared; raised after its onIntfClosed if it was open.
  std::function<void(int numConnected, const std::string& intfName)> onDisconnect;
  // Raised inside openAll() for each interface opened, with it as the current interface.
  std::function<void(int connIntfIndex, int openIntfIndex, int numOpen, const std::string& intfName)> onOpenIntf;
  // An open interface closed or its device left; it is no longer counted or listed.
  std::function<void(int numStillOpen, const std::string& intfName, int intfHandle)> onIntfClosed;
  std::function<void(int rptIndexInIntf, int allRptIndex)> onRptArrival;
  std::function<void(int allRptIndex)> onRptSelection;
  // A matching interface could not be opened (no access, an unreadable descriptor): why.
  std::function<void(const std::string& intfName, const Status& why)> onOpenFailed;
};

struct AgentSettings {
  std::uint16_t vidToMatch = 0;
  std::uint16_t pidToMatch = 0;
  bool searchOnVid = false;
  bool searchOnPid = false;
  int timeoutMs = 3000;  // how long an input read waits for a report
};

class HidAgent {
 public:
  HidAgent(FdWatcher& watcher, std::vector<std::unique_ptr<DeviceSource>> sources);
  ~HidAgent();
  HidAgent(const HidAgent&) = delete;
  HidAgent& operator=(const HidAgent&) = delete;

  AgentSettings settings;
  // The caller may save a handler and install its own in its place, even from inside a
  // handler: each event runs a copy of the handler that was installed when it was raised.
  AgentEvents events;

  // Lists the present interfaces of every source (onConnect for each) and watches for
  // changes. A source that cannot start is skipped; the first such failure is returned.
  Status startup();
  // Closes every interface (onIntfClosed for each) and stops watching.
  void shutdown();

  int connectedCount() const { return static_cast<int>(connected_.size()); }
  std::string connectedName(int connIndex) const;

  // Opens every connected, unopened interface that passes the matching settings, raising
  // onOpenIntf for each. True if any opened.
  bool openAll();
  int openCount() const { return static_cast<int>(open_.size()); }
  std::string openName(int openIndex) const;
  int openHandle(int openIndex) const;  // 0 if no such interface

  bool setCurrentInterface(int openIndex);
  int currentInterface() const { return currentIntf_; }
  int currentVid() const;     // -1 without a current interface
  int currentPid() const;
  int currentHandle() const;  // 0 without a current interface
  std::string currentProductName() const;

  // In the current interface; -1 if absent.
  int findVariable(ReportKind kind, int usagePage, int usage) const;
  int reportOfVariable(int var) const;
  int variableHandle(int var) const;  // interface handle of the variable, 0 if none
  const Variable* variableInfo(int var) const;  // the descriptor's view of it; null if none
  std::string variableName(int var) const;
  void setVariableName(int var, std::string name);
  bool setCurrentVariable(int var);
  int currentVariable() const { return currentVar_; }
  // Mode 1 gives raw (unscaled) values, the only kind this agent delivers.
  bool setCurrentVarScaleMode(int mode);

  bool setCurrentReport(int report);  // raises onRptSelection
  int currentReport() const { return currentReport_; }
  const Report* reportInfo(int report) const;
  int reportIndexInInterface(int report) const;

  // Input: waits up to settings.timeoutMs for the next report of the current report's ID
  // (reports of other IDs that come first are taken in too). Feature: asks the device.
  // False on failure, with lastStatus() telling why: Fault::Timeout when no report came,
  // Fault::DeviceGone at once when the device has left. A departed interface is closed with
  // its events from the watcher right after, or at once by closeGoneInterfaces().
  bool readCurrentReport() { return readCurrentReport(settings.timeoutMs); }
  // The same, waiting up to inputTimeoutMs for an input report: 0 takes one only if it is
  // already queued.
  bool readCurrentReport(int inputTimeoutMs);
  // Output or feature: sends the current values of the report's variables.
  bool writeCurrentReport();
  const Status& lastStatus() const { return last_; }

  // Values live in the report's bytes: a value set is read back as its field holds it (cut to
  // the field's bits, sign-extended when the field is signed).
  std::int64_t currentVarValArray(int element) const;  // 0 if out of range
  bool setCurrentVarValArray(int element, std::int64_t value);
  std::int64_t variableValue(int var) const;  // element 0; 0 if the variable is gone

  // Closes the interfaces whose device was found gone by a read or write, raising their
  // events now instead of at the watcher's next turn.
  void closeGoneInterfaces();

 private:
  struct Connected {
    DeviceEntry entry;
    std::size_t source = 0;
    int handle = 0;  // of the open interface, 0 if not open
  };
  struct OpenIntf {
    int handle = 0;
    std::string path;
    std::size_t source = 0;
    std::unique_ptr<RawHidDevice> device;
    std::vector<int> reports;    // global report indexes, in descriptor order
    std::vector<int> variables;  // global variable indexes
    bool gone = false;
  };
  struct ReportSlot {
    int handle = 0;
    int indexInIntf = 0;
    Report info;
    std::vector<int> variables;
    // The last report read or the one being composed, without its ID byte; empty until the
    // first read or write, so the memory held never exceeds the reports in use.
    std::vector<std::uint8_t> payload;
  };
  struct VarSlot {
    int handle = 0;
    int report = -1;
    Variable info;
    std::string name;
  };

  void arrived(std::size_t source, const DeviceEntry& e);
  void left(std::size_t source, const std::string& path);
  bool matches(const DeviceEntry& e) const;
  Status openOne(std::size_t connIndex);
  void closeOpen(std::size_t openIndex);
  OpenIntf* interfaceOf(int handle);
  ReportSlot* reportSlot(int report);
  const ReportSlot* reportSlot(int report) const;
  VarSlot* varSlot(int var);
  const VarSlot* varSlot(int var) const;
  bool fail(OpenIntf* intf, Status st);
  static void decode(ReportSlot& slot, std::span<const std::uint8_t> payload);
  static std::vector<std::uint8_t> encode(const ReportSlot& slot);
  std::int64_t element(const VarSlot& var, int element) const;

  FdWatcher& watcher_;
  std::vector<std::unique_ptr<DeviceSource>> sources_;
  std::vector<bool> started_;
  std::vector<Connected> connected_;
  std::vector<std::unique_ptr<OpenIntf>> open_;
  std::vector<std::unique_ptr<ReportSlot>> reports_;
  std::vector<std::unique_ptr<VarSlot>> variables_;
  int currentIntf_ = -1, currentVar_ = -1, currentReport_ = -1;
  int nextHandle_ = 1;
  int wakeFd_ = -1;  // eventfd: a gone interface waits to be closed from the watcher
  Status last_;
};

}  // namespace platform::hid
