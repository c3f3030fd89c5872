// The service panel: single commands to an instrument, a new serial number, its record and
// one memory page into the log, and the configuration blocks to the modules again.

#include <algorithm>
#include <charconv>
#include <optional>

#include "hub/hub.h"
#include "hub/memory_dump.h"
#include "models/instrument_model.h"
#include "platform/encoding.h"

namespace hub {
namespace {

// The page is presented a little later than the download's pages need: one page read by
// hand has no hurry.
constexpr int kSinglePageWaitMs = 100;

// A whole decimal number, blanks around it allowed, within [low, high]; nothing else.
std::optional<long> wholeNumber(const std::string& text, long low, long high) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(' ');
  long value = 0;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

// Bytes as decimal numbers, tab-separated, eight to a line.
std::vector<std::string> byteLines(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 8 == 0)
      lines.emplace_back();
    else
      lines.back() += '\t';
    lines.back() += std::to_string(bytes[i]);
  }
  return lines;
}

}  // namespace

std::optional<long> Hub::enteredNumber(const std::string& text, long high, const std::string& what) {
  const auto n = wholeNumber(text, 0, high);
  if (!n)
    ctx_.dialogs.message(kTitle, platform::fromCp1252("\"" + text + "\" is not " + what + ". Operation canceled."),
                         platform::Dialogs::Icon::Error);
  return n;
}

int Hub::chosenDevice() {
  const auto n = enteredNumber(display.devNumText, kMaxDevices - 1, "a device number");
  if (!n) return -1;
  if (*n >= deviceCount()) {
    ctx_.dialogs.message(kTitle, "Selected Device Number does not exist! Operation canceled.",
                         platform::Dialogs::Icon::Error);
    return -1;
  }
  return static_cast<int>(*n);
}

void Hub::commandInstrument(int n, std::initializer_list<std::uint8_t> bytes, const char* what) {
  AttachedInstrument* inst = instrument(n);
  if (!inst) return;
  // A command would change the page the instrument presents, and "Clear" would erase
  // what is being read.
  if (inst == downloading_) {
    display.appendLog(std::string(what) + " for " + serialTable_[n] + " refused: its memory is being downloaded");
    return;
  }
  std::copy(bytes.begin(), bytes.end(), inst->command.begin());
  inst->sendCommand();  // a failed command write is not reported, as no command's is
}

void Hub::sendServiceCommand(ServiceCommand c) {
  Busy busy(*this);
  switch (c) {
    case ServiceCommand::Beep: return commandInstrument(0, {'b'}, "Beep");
    case ServiceCommand::ClearMemory: return commandInstrument(0, {'C'}, "Clear");
    case ServiceCommand::ResetPointer: return commandInstrument(0, {'R'}, "Reset Ptr");
    case ServiceCommand::PulsesA: return commandInstrument(0, {'P', 'a'}, "Pulse a");
    case ServiceCommand::PulsesB: return commandInstrument(0, {'P', 'b'}, "Pulse B");
    case ServiceCommand::PulsesOff: return commandInstrument(0, {'p'}, "Pulse OFF");
  }
}

void Hub::playTone() {
  Busy busy(*this);
  const int n = chosenDevice();
  if (n < 0) return;
  const auto f = enteredNumber(display.frequency, 0xFFFF, "a frequency from 0 to 65535 Hz");
  if (!f) return;
  commandInstrument(n, {'P', static_cast<std::uint8_t>(*f >> 8), static_cast<std::uint8_t>(*f)}, "Play Freq");
}

void Hub::raiseTone() {
  if (const auto f = wholeNumber(display.frequency, 0, 0xFFFF)) {
    display.frequency = std::to_string(*f + 1);
    display.notify(Display::Part::ServiceEntries);
  }
  playTone();  // tells the user about a frequency it could not raise
}

void Hub::setClickSource(int item) {
  static constexpr std::uint8_t kBytes[] = {'c', 'a', 'b', 'f'};  // Both, Pancake, Peanut, Off
  if (item < 0 || item >= static_cast<int>(std::size(kBytes))) return;
  Busy busy(*this);
  if (const int n = chosenDevice(); n >= 0) commandInstrument(n, {kBytes[item]}, "Clicks");
}

void Hub::setVolume(int item) {
  static constexpr std::uint8_t kBytes[] = {'H', 'M', 'L'};  // Loud, Medium, Soft
  if (item < 0 || item >= static_cast<int>(std::size(kBytes))) return;
  Busy busy(*this);
  if (const int n = chosenDevice(); n >= 0) commandInstrument(n, {kBytes[item]}, "Volume");
}

void Hub::writeSerial() {
  Busy busy(*this);
  const int n = chosenDevice();
  if (n < 0) return;
  AttachedInstrument* inst = instruments_[n].get();
  const std::string serial = display.serialEntry;
  // The data-logging records keep other fields right after a shorter serial field (an
  // isotope name, a flag byte): only the instrument's own field may be written.
  const std::size_t room = models::modelFor(inst->typeCode()).serialRoom;
  if (serial.size() > room) {
    ctx_.dialogs.message(kTitle,
                         platform::fromCp1252("Entered Serial Number exceeds " + std::to_string(room) +
                                              " characters! Operatation canceled."),
                         platform::Dialogs::Icon::Error);
    return;
  }
  const std::string question = "Write new serial number\r\n" + serial + "\r\nto Device #" + std::to_string(n) +
                               "\r\n(current SN is " + serialOf(n) + ")?";
  if (!ctx_.dialogs.ask(kTitle, platform::fromCp1252(question), platform::Dialogs::Icon::Information)) return;
  // The question let everything else run: the instrument may have gone, or be being read.
  if (indexOf(inst) < 0) {
    display.appendLog("Instrument " + serialTable_[n] + " left before its serial number was written");
    return;
  }
  if (inst == downloading_) {
    display.appendLog("Write SN for " + serialTable_[n] + " refused: its memory is being downloaded");
    return;
  }
  auto field = inst->block.begin() + 1;
  std::fill_n(field, room, 0);
  std::copy(serial.begin(), serial.end(), field);
  if (!inst->writeRecord()) display.appendLog("WriteFeatureRpt failed...");
}

void Hub::sendBlocksToModules() {
  Busy busy(*this);
  // Only device numbers that hold an instrument: the list of device numbers shows "0" even
  // when nothing is attached.
  const int count = std::min<int>(static_cast<int>(display.devNumItems.size()), deviceCount());
  for (int i = 0; i < count; ++i) sendConfigBlock(i);
}

void Hub::refreshRecord() {
  Busy busy(*this);
  AttachedInstrument* inst = instrument(0);
  if (!inst) return;
  if (inst == downloading_) {
    display.appendLog("Refresh for " + serialTable_[0] + " refused: its memory is being downloaded");
    return;
  }
  // Read apart from the block: a record that did not come must not reach the module as
  // its configuration, nor give the instrument another serial number in the hub's tables.
  Page record{};
  if (!fetchRecord(*inst, record)) {
    display.appendLog("ReadOneFeatureReport failed...");
    return;
  }
  std::copy(record.begin(), record.end(), inst->block.begin());
  sendConfigBlock(0);
  if (instrument(0) != inst) return;  // the module's answer let the list change
  serialTable_[0] = serialOf(0);
  if (const auto ready = models::modelFor(inst->typeCode()).readyLog; !ready.empty())
    display.appendLog(std::string(ready));
  for (auto& line : byteLines(std::span(record).first(54))) display.appendLog(std::move(line));
}

void Hub::readOnePage() {
  Busy busy(*this);  // keeps a removed instrument alive until we let go of it
  AttachedInstrument* inst = instrument(0);
  if (!inst) return;
  const auto p = enteredNumber(display.pageIndex, 0xFFFF, "a page number from 0 to 65535");
  if (!p) return;
  if (downloading_) {
    display.appendLog("Get 1 Mem refused: a memory download is running");
    return;
  }
  // Taken out of the polling as a download takes its instrument; the others go on.
  downloading_ = inst;
  Page page{};
  const bool presented = readPage(*inst, static_cast<int>(*p), kSinglePageWaitMs, serialTable_[0], page);
  if (presented) {
    for (auto& line : byteLines(std::span(page).first(2 * kMemoryRecordBytes))) display.appendLog(std::move(line));
    // Only after a page that came, so that another click asks for the same page again.
    display.pageIndex = std::to_string(*p + 1);
    display.notify(Display::Part::ServiceEntries);
  }
  endPageReading(*inst);
}

}  // namespace hub
