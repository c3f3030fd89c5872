/*
 * Joins device sources, open HID interfaces and their parsed reports and variables behind integer
 * indices. Sources feed arrivals and removals into connected_. openAll opens the matching entries
 * and parses each report descriptor into slots appended to reports_ and variables_; closing only
 * nulls those slots, so other indices stay valid. Reads and writes go through the current report,
 * whose cached payload the variable accessors unpack bit by bit. A device that has gone only marks
 * its interface and wakes an eventfd, so the close happens on a later watcher turn, not inside the
 * failing call.
 */
#include "platform/hid/hid_agent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/deadline.h"

namespace platform::hid {
namespace {

// Gathers size bits starting at bit, lowest first within each byte. For payload {0xF0}, bit 4,
// size 4, signed: v is 0xF, its top bit is set, so the result is -1.
std::int64_t extract(std::span<const std::uint8_t> payload, std::uint32_t bit, std::uint32_t size, bool isSigned) {
  std::uint64_t v = 0;
  for (std::uint32_t k = 0; k < size; ++k) {
    const std::uint32_t b = bit + k;
    // Bits past the payload (a report not read yet) read as 0.
    if (b / 8 < payload.size() && (payload[b / 8] >> (b % 8) & 1)) v |= std::uint64_t(1) << k;
  }
  // Sign extension fills the bits above size; a 64-bit field needs none, and size 0 gives 0.
  if (isSigned && size > 0 && size < 64 && (v >> (size - 1) & 1)) v |= ~std::uint64_t(0) << size;
  return static_cast<std::int64_t>(v);
}

// Writes the low size bits of value at bit; bits past the end of the payload are dropped, and
// field bits above the 64th are cleared.
void insert(std::vector<std::uint8_t>& payload, std::uint32_t bit, std::uint32_t size, std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value);
  for (std::uint32_t k = 0; k < size; ++k) {
    const std::uint32_t b = bit + k;
    if (b / 8 >= payload.size()) return;
    const auto mask = static_cast<std::uint8_t>(1u << (b % 8));
    if (k < 64 && (v >> k & 1))
      payload[b / 8] |= mask;
    else
      payload[b / 8] &= static_cast<std::uint8_t>(~mask);
  }
}

}  // namespace

// started_ holds one flag per source, so that shutdown stops only the sources that started.
HidAgent::HidAgent(FdWatcher& watcher, std::vector<std::unique_ptr<DeviceSource>> sources)
    : watcher_(watcher), sources_(std::move(sources)), started_(sources_.size(), false) {}

HidAgent::~HidAgent() {
  // The owner is going away: its handlers may already point at destroyed objects.
  events = {};
  // With events cleared, closing the interfaces here reports nothing to the owner.
  shutdown();
}

// Starts from a clean state by shutting down first. The eventfd is made and watched only once, and
// its callback closes the interfaces marked gone. A source that fails to start is skipped, and the
// rest still start.
Status HidAgent::startup() {
  shutdown();
  Status first;
  if (wakeFd_ < 0) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return Status::fromErrno("eventfd");
    watcher_.watch(wakeFd_, [this] {
      std::uint64_t n;
      // Only the wake-up matters, not the count; EAGAIN means another turn already took it.
      (void)!::read(wakeFd_, &n, sizeof n);
      closeGoneInterfaces();
    });
  }
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    std::vector<DeviceEntry> present;
    Status st = sources_[s]->start(
        watcher_, [this, s](const DeviceEntry& e) { arrived(s, e); },
        [this, s](const std::string& path) { left(s, path); }, present);
    started_[s] = st.ok();
    if (!st) {
      // A Status is true when it succeeds, so only the first failure is kept: sources failing with
      // A and then B return A.
      if (first) first = st;
      continue;
    }
    // Entries already announced during start are ignored by arrived().
    for (const auto& e : present) arrived(s, e);
  }
  return first;
}

void HidAgent::shutdown() {
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    if (started_[s]) sources_[s]->stop();
    started_[s] = false;
  }
  while (!open_.empty()) closeOpen(open_.size() - 1);
  connected_.clear();
  if (wakeFd_ >= 0) {
    watcher_.unwatch(wakeFd_);
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

// Ignores an entry already known for this source and path; a new entry starts with handle 0,
// meaning not open.
void HidAgent::arrived(std::size_t source, const DeviceEntry& e) {
  for (const auto& c : connected_)
    if (c.source == source && c.entry.path == e.path) return;  // listed and announced both
  connected_.push_back({e, source, 0});
  if (auto handler = events.onConnect) handler(connectedCount(), e.path);
}

// Closes the open interface first, which calls onIntfClosed, and only then drops the entry and
// calls onDisconnect.
void HidAgent::left(std::size_t source, const std::string& path) {
  auto it = std::find_if(connected_.begin(), connected_.end(),
                         [&](const Connected& c) { return c.source == source && c.entry.path == path; });
  if (it == connected_.end()) return;
  if (it->handle) {
    for (std::size_t i = 0; i < open_.size(); ++i)
      if (open_[i]->handle == it->handle) {
        closeOpen(i);
        break;
      }
  }
  // The close handler may have changed the list; look again.
  it = std::find_if(connected_.begin(), connected_.end(),
                    [&](const Connected& c) { return c.source == source && c.entry.path == path; });
  if (it == connected_.end()) return;
  connected_.erase(it);
  if (auto handler = events.onDisconnect) handler(connectedCount(), path);
}

std::string HidAgent::connectedName(int i) const {
  return i >= 0 && i < connectedCount() ? connected_[i].entry.path : std::string();
}

// A filter that is switched off lets every ID through.
bool HidAgent::matches(const DeviceEntry& e) const {
  return (!settings.searchOnVid || e.vendorId == settings.vidToMatch) &&
         (!settings.searchOnPid || e.productId == settings.pidToMatch);
}

// Tries every connected entry that is not open and matches the filter, and returns true when at
// least one opened. Failures are kept in last_.
bool HidAgent::openAll() {
  bool any = false;
  for (std::size_t i = 0; i < connected_.size(); ++i) {
    if (connected_[i].handle || !matches(connected_[i].entry)) continue;
    const std::string path = connected_[i].entry.path;
    const std::size_t source = connected_[i].source;
    Status st = openOne(i);
    if (!st) {
      last_ = st;
      // A simulated instrument whose socket nobody answers any more has left without saying.
      if (st.fault == Fault::DeviceGone) {
        left(source, path);
        // left() erased entry i, so the same index is tried again; at i 0 the unsigned wrap is
        // undone by the loop's ++i.
        --i;
      } else if (auto handler = events.onOpenFailed) {
        handler(path, st);
      }
      continue;
    }
    any = true;
    // The interface just opened becomes the current one.
    currentIntf_ = openCount() - 1;
    if (auto handler = events.onOpenIntf) handler(static_cast<int>(i), currentIntf_, openCount(), path);
  }
  return any;
}

// Opens the device, checks its own IDs against the filter and parses its report descriptor; slots
// are appended only after that, so a failure leaves the tables and the entry's handle untouched.
Status HidAgent::openOne(std::size_t connIndex) {
  Connected& c = connected_[connIndex];
  std::unique_ptr<RawHidDevice> dev;
  if (Status st = sources_[c.source]->open(c.entry, dev); !st) return st;
  // What the device says about itself outranks what its listing said.
  DeviceEntry actual{c.entry.path, dev->vendorId(), dev->productId()};
  if (!matches(actual)) return Status::fail(Fault::BadData, c.entry.path + ": vendor or product ID changed");
  ReportDescriptor rd;
  if (Status st = parseReportDescriptor(dev->reportDescriptor(), rd); !st) {
    st.detail = c.entry.path + ": " + st.detail;
    return st;
  }
  auto intf = std::make_unique<OpenIntf>();
  intf->handle = nextHandle_++;
  intf->path = c.entry.path;
  intf->source = c.source;
  intf->device = std::move(dev);
  const int firstReport = static_cast<int>(reports_.size());
  for (std::size_t r = 0; r < rd.reports.size(); ++r) {
    auto slot = std::make_unique<ReportSlot>();
    slot->handle = intf->handle;
    slot->indexInIntf = static_cast<int>(r);
    slot->info = rd.reports[r];
    intf->reports.push_back(static_cast<int>(reports_.size()));
    reports_.push_back(std::move(slot));
  }
  for (const auto& v : rd.variables) {
    auto slot = std::make_unique<VarSlot>();
    slot->handle = intf->handle;
    // Report numbers in the descriptor are local, and adding firstReport turns them into table
    // indices: with three reports already in the table, local report 1 becomes 4.
    slot->report = firstReport + v.report;
    slot->info = v;
    const int index = static_cast<int>(variables_.size());
    reports_[slot->report]->variables.push_back(index);
    intf->variables.push_back(index);
    variables_.push_back(std::move(slot));
  }
  c.handle = intf->handle;
  open_.push_back(std::move(intf));
  return Status::success();
}

// Slots are reset, not erased, so the indices of other interfaces stay valid. Current selections
// that pointed into the closed interface become -1, and a current interface after it shifts down
// by one.
void HidAgent::closeOpen(std::size_t openIndex) {
  std::unique_ptr<OpenIntf> intf = std::move(open_[openIndex]);
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(openIndex));
  for (int r : intf->reports) reports_[r].reset();
  for (int v : intf->variables) variables_[v].reset();
  if (currentReport_ >= 0 && !reports_[currentReport_]) currentReport_ = -1;
  if (currentVar_ >= 0 && !variables_[currentVar_]) currentVar_ = -1;
  if (currentIntf_ == static_cast<int>(openIndex))
    currentIntf_ = -1;
  else if (currentIntf_ > static_cast<int>(openIndex))
    --currentIntf_;
  // The entry stays connected but is no longer open, so a later openAll can reopen it.
  for (auto& c : connected_)
    if (c.handle == intf->handle) c.handle = 0;
  const std::string path = intf->path;
  const int handle = intf->handle;
  intf.reset();  // the device is closed before anyone hears of it
  if (auto handler = events.onIntfClosed) handler(openCount(), path, handle);
}

void HidAgent::closeGoneInterfaces() {
  // Runs from the eventfd callback, after fail() has marked interfaces as gone.
  for (std::size_t i = 0; i < open_.size();) {
    if (open_[i]->gone)
      closeOpen(i);  // the handler may close more; the loop re-reads the size
    else
      ++i;
  }
}

std::string HidAgent::openName(int i) const { return i >= 0 && i < openCount() ? open_[i]->path : std::string(); }
int HidAgent::openHandle(int i) const { return i >= 0 && i < openCount() ? open_[i]->handle : 0; }

bool HidAgent::setCurrentInterface(int i) {
  if (i < 0 || i >= openCount()) return false;
  currentIntf_ = i;
  return true;
}

// These accessors give -1, 0 or an empty name when no interface is current.
int HidAgent::currentVid() const { return currentIntf_ >= 0 ? open_[currentIntf_]->device->vendorId() : -1; }
int HidAgent::currentPid() const { return currentIntf_ >= 0 ? open_[currentIntf_]->device->productId() : -1; }
int HidAgent::currentHandle() const { return currentIntf_ >= 0 ? open_[currentIntf_]->handle : 0; }
std::string HidAgent::currentProductName() const {
  return currentIntf_ >= 0 ? open_[currentIntf_]->device->name() : std::string();
}

HidAgent::OpenIntf* HidAgent::interfaceOf(int handle) {
  for (auto& i : open_)
    if (i->handle == handle) return i.get();
  return nullptr;
}

HidAgent::ReportSlot* HidAgent::reportSlot(int r) {
  return r >= 0 && r < static_cast<int>(reports_.size()) ? reports_[r].get() : nullptr;
}
const HidAgent::ReportSlot* HidAgent::reportSlot(int r) const {
  return r >= 0 && r < static_cast<int>(reports_.size()) ? reports_[r].get() : nullptr;
}
HidAgent::VarSlot* HidAgent::varSlot(int v) {
  return v >= 0 && v < static_cast<int>(variables_.size()) ? variables_[v].get() : nullptr;
}
const HidAgent::VarSlot* HidAgent::varSlot(int v) const {
  return v >= 0 && v < static_cast<int>(variables_.size()) ? variables_[v].get() : nullptr;
}

// Returns the first variable of the current interface, in descriptor order, whose report kind and
// usage page match and whose usage range holds usage.
int HidAgent::findVariable(ReportKind kind, int usagePage, int usage) const {
  if (currentIntf_ < 0) return -1;
  for (int v : open_[currentIntf_]->variables) {
    const VarSlot& s = *variables_[v];
    if (reports_[s.report]->info.kind == kind && s.info.usagePage == usagePage && s.info.usage <= usage &&
        usage <= s.info.usageMax)
      return v;
  }
  return -1;
}

int HidAgent::reportOfVariable(int var) const {
  const VarSlot* s = varSlot(var);
  return s ? s->report : -1;
}
int HidAgent::variableHandle(int var) const {
  const VarSlot* s = varSlot(var);
  return s ? s->handle : 0;
}
const Variable* HidAgent::variableInfo(int var) const {
  const VarSlot* s = varSlot(var);
  return s ? &s->info : nullptr;
}
std::string HidAgent::variableName(int var) const {
  const VarSlot* s = varSlot(var);
  return s ? s->name : std::string();
}
void HidAgent::setVariableName(int var, std::string name) {
  if (VarSlot* s = varSlot(var)) s->name = std::move(name);
}

bool HidAgent::setCurrentVariable(int var) {
  if (!varSlot(var)) return false;
  currentVar_ = var;
  return true;
}

// Only mode 1 is accepted, and only with a current variable; nothing is stored.
bool HidAgent::setCurrentVarScaleMode(int mode) { return mode == 1 && varSlot(currentVar_); }

bool HidAgent::setCurrentReport(int r) {
  if (!reportSlot(r)) return false;
  currentReport_ = r;
  // Selecting a report calls onRptSelection even when it was already current.
  if (auto handler = events.onRptSelection) handler(r);
  return true;
}

const Report* HidAgent::reportInfo(int r) const {
  const ReportSlot* s = reportSlot(r);
  return s ? &s->info : nullptr;
}
int HidAgent::reportIndexInInterface(int r) const {
  const ReportSlot* s = reportSlot(r);
  return s ? s->indexInIntf : -1;
}

// Always returns false, so callers can return it directly. The first DeviceGone for an interface
// marks it and writes to the eventfd; later ones only update last_.
bool HidAgent::fail(OpenIntf* intf, Status st) {
  if (st.fault == Fault::DeviceGone && intf && !intf->gone) {
    intf->gone = true;
    const std::uint64_t one = 1;
    // If the counter cannot take it, an earlier wake-up is still pending: nothing is lost.
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
  }
  last_ = std::move(st);
  return false;
}

// The cached payload is always exactly bytes() long: with 4 bytes declared and 2 received, two
// zeros are added, and extra bytes are dropped.
void HidAgent::decode(ReportSlot& slot, std::span<const std::uint8_t> payload) {
  // Bits a short report did not deliver read as 0.
  const std::size_t n = std::min(payload.size(), slot.info.bytes());
  slot.payload.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
  slot.payload.resize(slot.info.bytes(), 0);
}

std::vector<std::uint8_t> HidAgent::encode(const ReportSlot& slot) {
  // The report ID goes in byte 0; a report never read or set sends zeros after it.
  std::vector<std::uint8_t> out(1 + slot.info.bytes(), 0);
  out[0] = slot.info.id;
  std::copy(slot.payload.begin(), slot.payload.end(), out.begin() + 1);
  return out;
}

std::int64_t HidAgent::element(const VarSlot& var, int e) const {
  // Elements outside the variable's count read as 0.
  if (e < 0 || static_cast<std::uint32_t>(e) >= var.info.count) return 0;
  return extract(reports_[var.report]->payload, var.info.bitOffset + std::uint32_t(e) * var.info.bitSize,
                 var.info.bitSize, var.info.isSigned());
}

// A feature report is fetched directly. An input read keeps reading, decoding and announcing
// whatever input reports arrive until the wanted one does, and one deadline is shared across all
// the reads.
bool HidAgent::readCurrentReport(int inputTimeoutMs) {
  ReportSlot* slot = reportSlot(currentReport_);
  if (!slot) return fail(nullptr, Status::fail(Fault::NotFound, "no current report"));
  OpenIntf* intf = interfaceOf(slot->handle);
  if (intf->gone) return fail(intf, Status::fail(Fault::DeviceGone, intf->path));
  std::vector<std::uint8_t> buf;
  switch (slot->info.kind) {
    case ReportKind::Output:
      return fail(intf, Status::fail(Fault::BadData, "an output report cannot be read"));
    case ReportKind::Feature: {
      if (Status st = intf->device->getFeature(slot->info.id, 1 + slot->info.bytes(), buf); !st) return fail(intf, st);
      if (buf.empty()) return fail(intf, Status::fail(Fault::Protocol, intf->path + ": empty feature report"));
      // Byte 0 of the answer is the report ID, so decoding starts after it.
      decode(*slot, std::span(buf).subspan(1));
      last_ = {};
      return true;
    }
    case ReportKind::Input: break;
  }
  const Deadline deadline(inputTimeoutMs);
  const int wanted = currentReport_;
  for (;;) {
    if (Status st = intf->device->readInput(buf, deadline.remainingMs()); !st) return fail(intf, st);
    // An empty read is retried with the time that is left.
    if (buf.empty()) continue;
    int got = -1;
    for (int r : intf->reports)
      if (reports_[r]->info.kind == ReportKind::Input && reports_[r]->info.id == buf[0]) got = r;
    if (got < 0) continue;  // a report ID the descriptor never declared: nothing to decode it into
    decode(*reports_[got], std::span(buf).subspan(1));
    // The handle is saved because the handler below may close the interface and free intf.
    const int handle = intf->handle;
    if (auto handler = events.onRptArrival) handler(reports_[got]->indexInIntf, got);
    if (got == wanted) {
      last_ = {};
      return true;
    }
    // The handler may have closed the interface.
    if (!(intf = interfaceOf(handle))) return fail(nullptr, Status::fail(Fault::DeviceGone, "interface closed"));
  }
}

// Sends the current report's cached payload, output reports as output and feature reports as
// feature; input reports are refused.
bool HidAgent::writeCurrentReport() {
  ReportSlot* slot = reportSlot(currentReport_);
  if (!slot) return fail(nullptr, Status::fail(Fault::NotFound, "no current report"));
  OpenIntf* intf = interfaceOf(slot->handle);
  if (intf->gone) return fail(intf, Status::fail(Fault::DeviceGone, intf->path));
  const auto bytes = encode(*slot);
  Status st;
  switch (slot->info.kind) {
    case ReportKind::Input: return fail(intf, Status::fail(Fault::BadData, "an input report cannot be written"));
    case ReportKind::Output: st = intf->device->writeOutput(bytes); break;
    case ReportKind::Feature: st = intf->device->setFeature(bytes); break;
  }
  if (!st) return fail(intf, st);
  last_ = {};
  return true;
}

std::int64_t HidAgent::currentVarValArray(int e) const {
  const VarSlot* s = varSlot(currentVar_);
  return s ? element(*s, e) : 0;
}

bool HidAgent::setCurrentVarValArray(int e, std::int64_t value) {
  VarSlot* s = varSlot(currentVar_);
  if (!s || e < 0 || static_cast<std::uint32_t>(e) >= s->info.count) return false;
  ReportSlot& report = *reports_[s->report];
  // A report never read has an empty payload; sizing it first gives insert() room and leaves the
  // other fields at zero.
  report.payload.resize(report.info.bytes(), 0);
  insert(report.payload, s->info.bitOffset + std::uint32_t(e) * s->info.bitSize, s->info.bitSize, value);
  return true;
}

// A variable's value is its element 0.
std::int64_t HidAgent::variableValue(int var) const {
  const VarSlot* s = varSlot(var);
  return s ? element(*s, 0) : 0;
}

}  // namespace platform::hid
