// The memory download: an instrument's memory of logged records, page by page, into the
// memory dump file (hub/memory_dump.h has the page and line formats).
//
// A page is asked for with the command 'M', page low byte, page high byte; after a 30 ms
// wait its feature report carries the page and echoes its number. A wrong echo is read
// again; every second wrong echo asks for the page again ("Retry Idx = p"), and after
// kMaxEchoMismatches wrong echoes for one page the download ends as failed. A failed
// feature read ends it too. Either way the file keeps the lines read so far and the log
// says "FAIL!"; a download that read every page says "DONE!".
//
// The download runs inside the handling of the module's "GetMem", and its waits run
// everything else: the polling of the other instruments (this one is passed over), other
// modules' messages and device events. So the instrument list may change under it: it
// follows its instrument by identity and ends as failed when the instrument has gone.

#include <QLocale>
#include <fstream>

#include "hub/hub.h"
#include "hub/memory_dump.h"
#include "models/instrument_model.h"
#include "platform/encoding.h"

namespace hub {
namespace {

char userDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  // A separator outside ASCII has no single Windows-1252 byte we could trust here.
  return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

}  // namespace

int Hub::indexOf(const AttachedInstrument* inst) const {
  for (int i = 0; i < deviceCount(); ++i)
    if (instruments_[i].get() == inst) return i;
  return -1;
}

bool Hub::stillAttached(const AttachedInstrument& inst, const std::string& serial) {
  if (!farewellDone_ && indexOf(&inst) >= 0) return true;
  display.appendLog("Instrument " + serial + " left during the memory download");
  return false;
}

bool Hub::readPage(AttachedInstrument& inst, int p, int waitMs, const std::string& serial, Page& page) {
  auto requestPage = [&] {
    inst.command[0] = 'M';
    inst.command[1] = static_cast<std::uint8_t>(p);
    inst.command[2] = static_cast<std::uint8_t>(p >> 8);
    return inst.sendCommand();
  };
  if (!requestPage()) {
    display.appendLog("WriteOutputRptB failed...");
    ctx_.pump.wait(100);  // the page is read anyway
  }
  int tries = 0, mismatches = 0;
  for (;;) {
    ctx_.pump.wait(waitMs);
    if (!stillAttached(inst, serial) || !inst.readFeature(page)) {
      display.appendLog("ReadOneFeatureReport failed...");
      return false;
    }
    if (++tries > 1) {
      display.appendLog("Retry Idx = " + std::to_string(p));
      requestPage();
      // Only the page it brings counts: a failure shows as a wrong echo.
      (void)inst.readFeature(page);
      tries = 0;
    }
    if (pageEcho(page) == p) return true;
    if (++mismatches >= kMaxEchoMismatches) {
      display.appendLog("Page " + std::to_string(p) + " was not presented after " + std::to_string(mismatches) +
                        " tries");
      return false;
    }
  }
}

bool Hub::fetchRecord(AttachedInstrument& inst, Page& record) {
  inst.command[0] = 'F';
  inst.sendCommand();
  ctx_.pump.sleep(10);
  return inst.readFeature(record);
}

void Hub::endPageReading(AttachedInstrument& inst) {
  if (const int m = farewellDone_ ? -1 : indexOf(&inst); m >= 0) {
    // The instrument presents its own record again, and the block gets it back. Only a
    // record that came: after a failed read the agent still holds the last page, which
    // would give the module a block of another type and serial number.
    if (Page record{}; fetchRecord(inst, record)) std::copy(record.begin(), record.end(), inst.block.begin());
    serialTable_[m] = serialOf(m);
    // The readings it queued meanwhile are stale: relaying them now would hand its module
    // a burst of old counts as if they were new.
    downloading_ = nullptr;
    takeNewestReading(m);
  }
  downloading_ = nullptr;
}

Hub::Download Hub::downloadMemory(int n, const std::string& fileName) {
  Busy busy(*this);  // keeps a removed instrument alive until we let go of it
  AttachedInstrument* inst = instrument(n);
  if (!inst) return Download::NotRun;
  const std::string serial = serialTable_[n];
  if (downloading_) {
    // A second download inside the first would interleave two instruments' pages, or one
    // instrument's pages twice, and end by resuming a polling the first still needs paused.
    display.appendLog("Memory download for " + serial + " refused: a memory download is running");
    return Download::NotRun;
  }

  std::filesystem::path folder;
  if (const platform::Status st = ctx_.dataFolder(folder); !st) {
    display.appendLog("Memory download: " + platform::describe(st));
    ctx_.dialogs.message(kTitle, platform::fromCp1252(folder.string()), platform::Dialogs::Icon::Error);
    return Download::NotRun;
  }
  const std::filesystem::path path = folder / fileName;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  auto writeLine = [&](const std::string& line) { file << line << "\r\n"; };
  for (const auto& line : dumpHeader()) writeLine(line);
  if (!file) {
    display.appendLog("Memory download: cannot write " + path.string());
    ctx_.dialogs.message(kTitle, platform::fromCp1252("Cannot write " + path.string()), platform::Dialogs::Icon::Error);
    return Download::NotRun;
  }

  const models::InstrumentModel& model = models::modelFor(inst->typeCode());
  const int pages = model.memoryPages;
  const DumpFormat format{model.largeMemory(), userDecimalSeparator()};
  downloading_ = inst;
  display.progress = {true, pages, 0};
  display.notify(Display::Part::Progress);

  bool failed = false;
  std::string fault;  // a file write error, reported after the closing steps
  Page page{};
  for (int p = 0; p < pages && !failed; ++p) {
    if (!readPage(*inst, p, kPageWaitMs, serial, page)) {
      failed = true;
      break;
    }
    for (std::size_t half = 0; half < 2; ++half) {
      const auto record = std::span(page).subspan(half * kMemoryRecordBytes).first<kMemoryRecordBytes>();
      if (auto line = dumpLine(record, format)) writeLine(*line);
    }
    if (!file) {
      fault = "Writing " + path.string() + " failed";
      failed = true;
      break;
    }
    // The window only moves its bar: it was brought forward once, and taking the focus on
    // every page would keep the user from anything else for the minutes this takes.
    display.progress.position = p;
    display.notify(Display::Part::Progress);
  }

  // Closing steps, whatever happened.
  file.close();
  if (!file && fault.empty()) fault = "Writing " + path.string() + " failed";
  if (!fault.empty()) failed = true;
  display.appendLog(failed ? "FAIL!" : "DONE!");
  display.progress = {};
  display.notify(Display::Part::Progress);
  endPageReading(*inst);
  if (!fault.empty()) {
    display.appendLog(fault);
    ctx_.dialogs.message(kTitle, platform::fromCp1252(fault), platform::Dialogs::Icon::Error);
  }
  return failed ? Download::Incomplete : Download::Complete;
}

}  // namespace hub
