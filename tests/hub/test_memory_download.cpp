// The memory download on the simulated bus: the dump file line for line, the page requests,
// the failures and what the rest of the hub does meanwhile.

#include <fstream>
#include <sstream>

#include "hub/memory_dump.h"
#include "sim/log_memory.h"
#include "tests/hub/hub_fixture.h"

using namespace hubtest;

namespace {

constexpr const char* kHeader =
    "          \t     \tTotal   \tInterval \tHighest\tHi Time  \tLowest \tLo Time  \r\n"
    "Date      \tTime \t(counts)\t(minutes)\t(cpm)  \t(seconds)\t(cpm)  \t(seconds)\r\n"
    "----      \t---- \t--------\t---------\t-------\t---------\t------ \t---------\r\n";

sim::DateTime at(int minute) { return {2024, 1, 31, 12, minute, 0}; }

// A memory of every kind of record over `pages` pages, the last record in the last page.
std::vector<std::uint8_t> memoryOfEveryKind(int pages, bool large) {
  std::vector<sim::MemoryRecord> records = {
      sim::eventRecord(3, at(0)),
      sim::sensitivityRecord(6, at(1), 3400, 1250, "Cs137"),
      sim::sensitivityRecord(7, at(2), 3400, 1200, "Co60"),
      sim::MemoryRecord{},  // an empty slot between records
      sim::timedCountRecord(at(3), 1234, 70000, large),
      sim::eventRecord(4, at(4)),
      sim::eventRecord(2, at(5)),
      sim::summaryRecord(at(6), 1234, 1, 420, 17, 180, 41),
      sim::eventRecord(9, at(7)),  // no such kind
  };
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pages) * 48, 0);
  for (std::size_t i = 0; i < records.size(); ++i) std::copy(records[i].begin(), records[i].end(), bytes.begin() + 24 * i);
  const auto last = sim::sensitivityRecord(8, {2025, 12, 9, 23, 59, 0}, 65535, 5, "Am241");
  std::copy(last.begin(), last.end(), bytes.end() - 24);
  return bytes;
}

// What those records say, with the counting time as the model reads it.
std::string expectedDump(const std::string& countingTime) {
  return std::string(kHeader) +
         "2024/01/31\t12:00\tClock Set\r\n"
         "2024/01/31\t12:01\t3400     cpm per mR/h\t12.5 % Cs137\r\n"
         "2024/01/31\t12:02\t3400     cpm per mR/h\t12 % Co60\r\n"
         "2024/01/31\t12:03\t1234    \t" + countingTime + "\tTimed Count\r\n"
         "2024/01/31\t12:04\tClock Fail\r\n"
         "2024/01/31\t12:05\tPower On\r\n"
         "2024/01/31\t12:06\t1234    \t1        \t420    \t17       \t180    \t41       \t\r\n"
         "2025/12/09\t23:59\t65535    cpm per mR/h\t0.05 % Am241\r\n";
}

std::string pageRequest(int p) {
  char b[32];
  std::snprintf(b, sizeof b, "4d%02x%02x0000000000", p & 0xFF, p >> 8);
  return b;
}

class MemoryDownload : public HubOnBus {
 protected:
  void plugWithMemory(int type, const std::string& serial, const std::vector<std::uint8_t>& memory,
                      const std::string& more = "") {
    const auto file = tmp.path() / ("memory-" + serial + ".bin");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(memory.data()),
                                                static_cast<std::streamsize>(memory.size()));
    ASSERT_EQ(sim("plug " + std::to_string(type) + " " + serial + " memory=" + file.string() + more),
              "ok plugged " + serial);
  }
  std::string dump() const {
    std::ifstream in(dataFolder / "MemDump.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The page requests among the commands the instrument got, in order, and the commands
  // that followed the last of them.
  std::vector<std::string> pageRequests(const std::string& serial, std::vector<std::string>* after = nullptr) {
    std::vector<std::string> pages;
    for (const auto& c : commands(serial)) {
      if (c.rfind("4d", 0) == 0) {
        pages.push_back(c);
        if (after) after->clear();
      } else if (after) {
        after->push_back(c);
      }
    }
    return pages;
  }
  int logCount(const std::string& line) const {
    return static_cast<int>(std::count(hubPtr->display.log.begin(), hubPtr->display.log.end(), line));
  }
  // Runs `f` once, in the wait before page `page`'s feature read.
  void atPage(int page, std::function<void()> f) {
    pump.duringWait = [this, page, f = std::move(f), done = false]() mutable {
      if (!done && pump.waits == page + 1) {
        done = true;
        f();
      }
    };
  }
  // The dump's lines without the header.
  std::string dumpBody() const {
    const std::string d = dump();
    return d.size() >= std::strlen(kHeader) && d.compare(0, std::strlen(kHeader), kHeader) == 0
               ? d.substr(std::strlen(kHeader))
               : "<no header> " + d;
  }
};

}  // namespace

// Every page in order, and the file the records imply, for both memory sizes; the
// instrument presents its own record again afterwards.
TEST_F(MemoryDownload, EveryPageInOrderAndTheFileLineForLine) {
  struct Case { int type; const char* serial; int pages; bool large; const char* countingTime; };
  const Case cases[] = {
      {6, "1201", 678, false, "4464     "},  // 70000 in 16 bits
      {8, "512", 2726, true, "70000    "},
  };
  for (const auto& c : cases) plugWithMemory(c.type, c.serial, memoryOfEveryKind(c.pages, c.large));
  hub::Hub& hub = startHub();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    commands(c.serial);
    hub::Display::Progress shown;
    pump.waits = 0;
    pump.duringWait = [&] {
      if (pump.waits == 1) shown = hub.display.progress;
    };
    hub.display.log.clear();
    EXPECT_EQ(moduleAsks("X" + std::string(c.serial) + "YGetMem"), 1);
    EXPECT_EQ(dump(), expectedDump(c.countingTime));
    std::vector<std::string> after;
    const auto pages = pageRequests(c.serial, &after);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(c.pages));
    for (int p = 0; p < c.pages; ++p) ASSERT_EQ(pages[p], pageRequest(p)) << p;
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().substr(0, 2), "46");  // refresh: the record comes back
    EXPECT_EQ(hub.instrument(hub.serialOf(0) == c.serial ? 0 : 1)->typeCode(), c.type);
    EXPECT_EQ(pump.waits, c.pages);
    EXPECT_TRUE(shown.shown);
    EXPECT_EQ(shown.maximum, c.pages);
    EXPECT_FALSE(hub.display.progress.shown);
    EXPECT_TRUE(logged("DONE!"));
    EXPECT_EQ(logCount("FAIL!"), 0);
  }
}

// A page whose echo never comes right ends the download after the bound, and one that cannot
// be read at all ends it at once; the file keeps the pages read before, and the record that
// the instrument gives back afterwards is its own.
TEST_F(MemoryDownload, FailuresEndWithTheLinesSoFar) {
  plugWithMemory(6, "1201", memoryOfEveryKind(678, false));
  hub::Hub& hub = startHub();
  const auto record = hub.instrument(0)->block;
  const std::string twoPages = "2024/01/31\t12:00\tClock Set\r\n"
                               "2024/01/31\t12:01\t3400     cpm per mR/h\t12.5 % Cs137\r\n"
                               "2024/01/31\t12:02\t3400     cpm per mR/h\t12 % Co60\r\n";
  auto fault = [&](auto set) {
    simulator->call([&](sim::Simulator& s) {
      set(s.find("1201")->faults);
      return 0;
    });
  };
  struct Case {
    const char* what;
    std::function<void(sim::SimulatedInstrument::Faults&)> set;
    std::string lastLines[2];
    int retries;
  };
  const Case cases[] = {
      {"an echo that never matches", [](auto& f) { f.stuckPage = 600; },
       {"Page 2 was not presented after 10 tries", "FAIL!"}, 5},
      {"a failing feature read", [](auto& f) { f.featureFails = true; }, {"ReadOneFeatureReport failed...", "FAIL!"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    commands("1201");
    hub.display.log.clear();
    pump.waits = 0;
    atPage(2, [&] { fault(c.set); });
    EXPECT_EQ(moduleAsks("X1201YGetMem"), 2);
    fault([](auto& f) { f = {}; });
    EXPECT_EQ(dumpBody(), twoPages);
    const auto& log = hub.display.log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], c.lastLines[0]);
    EXPECT_EQ(log.back(), c.lastLines[1]);
    EXPECT_EQ(logCount("Retry Idx = 2"), c.retries);
    EXPECT_FALSE(logged("DONE!"));
    const auto pages = pageRequests("1201");
    EXPECT_EQ(std::count(pages.begin(), pages.end(), pageRequest(2)), 1 + c.retries);
    EXPECT_EQ(pages.back(), pageRequest(2));
    EXPECT_EQ(hub.instrument(0)->block, record);
    EXPECT_FALSE(hub.downloading());
    EXPECT_FALSE(hub.display.progress.shown);
  }
}

// An instrument unplugged during its download ends it as failed; the hub goes on.
TEST_F(MemoryDownload, InstrumentLeavingEndsTheDownload) {
  plugWithMemory(8, "512", memoryOfEveryKind(2726, true));
  ASSERT_EQ(sim("plug 1 77"), "ok plugged 77");
  hub::Hub& hub = startHub();
  atPage(3, [&] { sim("unplug 512"); });
  EXPECT_EQ(moduleAsks("X512YGetMem"), 2);
  EXPECT_TRUE(logged("FAIL!"));
  EXPECT_TRUE(pumpUntil([&] { return hub.deviceCount() == 1; }));
  EXPECT_EQ(hub.serialOf(0), "77");
  EXPECT_FALSE(hub.downloading());
  EXPECT_EQ(dumpBody().substr(0, 28), "2024/01/31\t12:00\tClock Set\r\n");
}

// No download, and the send gets 0: nobody of that serial number, no data folder; any other
// message answers 0 too.
TEST_F(MemoryDownload, NoDownloadAnswersZero) {
  plugWithMemory(6, "1201", memoryOfEveryKind(678, false));
  startHub();
  EXPECT_EQ(moduleAsks("X999YGetMem"), 0);
  EXPECT_EQ(moduleAsks("X1201YClearMem"), 0);
  EXPECT_EQ(moduleAsks("bump!"), 0);
  std::ofstream(tmp.path() / "file");
  dataFolder = tmp.path() / "file" / "Vantor USB Data";
  commands("1201");
  EXPECT_EQ(moduleAsks("X1201YGetMem"), 0);
  EXPECT_TRUE(pageRequests("1201").empty());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0], "Vantor USB: " + dataFolder.string());
}

// A "GetMem" arriving during a download is refused at once and leaves the first one as it
// was: its instrument stays out of the polling, and it completes. Nor does the instrument
// take another command meanwhile: "ClearMem" would erase what is being read.
TEST_F(MemoryDownload, NestedGetMemIsRefused) {
  plugWithMemory(6, "1201", memoryOfEveryKind(678, false));
  plugWithMemory(8, "512", memoryOfEveryKind(2726, true));
  hub::Hub& hub = startHub();
  std::vector<std::int64_t> nested;
  bool stillDownloading = false;
  atPage(5, [&] {
    nested.push_back(moduleAsks("X1201YGetMem"));
    nested.push_back(moduleAsks("X512YGetMem"));
    nested.push_back(moduleAsks("X1201YClearMem"));
    stillDownloading = hub.downloading();
  });
  commands("1201");
  EXPECT_EQ(moduleAsks("X1201YGetMem"), 1);
  EXPECT_EQ(nested, (std::vector<std::int64_t>{0, 0, 0}));
  EXPECT_TRUE(stillDownloading);
  EXPECT_EQ(logCount("Memory download for 1201 refused: a memory download is running"), 1);
  EXPECT_EQ(logCount("Memory download for 512 refused: a memory download is running"), 1);
  EXPECT_EQ(logCount("Command \"ClearMem\" for 1201 refused: its memory is being downloaded"), 1);
  EXPECT_EQ(pageRequests("1201").size(), 678u);
  EXPECT_EQ(dump(), expectedDump("4464     "));
}

// The other instruments keep being polled and relayed during a download; the downloaded
// one gets no keep-alive and relays nothing, and afterwards relays its current reading once,
// not the stale ones it queued meanwhile.
TEST_F(MemoryDownload, OtherInstrumentsAreRelayedDuringADownload) {
  std::string counts = "counts=";
  for (int i = 1; i <= 40; ++i) counts += std::to_string(100 * i) + (i < 40 ? "," : "");
  plugWithMemory(8, "512", memoryOfEveryKind(2726, true), " " + counts);
  ASSERT_EQ(sim("plug 1 77 counts=" + counts.substr(7)), "ok plugged 77");
  hub::Hub& hub = startHub();
  openModule("TfrmZephor", "Zephor #512 ");
  openModule("TfrmHalden4", "Halden 4 #77 ");
  second();
  auto& zephor = modules["Zephor #512 "];
  auto& halden = modules["Halden 4 #77 "];
  zephor.clear();
  halden.clear();
  const int zephorKeptAlive = keepalives("512");
  const int haldenKeptAlive = keepalives("77");

  // A simulated second every hundred pages, and the polling timer in every wait.
  std::size_t relayedWhileDownloading = 0, zephorWhileDownloading = 0;
  pump.waits = 0;
  pump.duringWait = [&] {
    if (pump.waits % 100 == 0)
      simulator->call([](sim::Simulator& s) {
        s.advanceSeconds(1);
        return 0;
      });
    hub.pollInstruments();
    relayedWhileDownloading = halden.size();
    zephorWhileDownloading = zephor.size();
  };
  EXPECT_EQ(moduleAsks("X512YGetMem"), 1);
  pump.duringWait = nullptr;

  // 27 seconds passed: the Halden relayed each (its counts are 200.. 2800), plus one.
  ASSERT_GE(relayedWhileDownloading, 26u);
  for (std::size_t i = 0; i < relayedWhileDownloading; ++i) EXPECT_EQ(halden[i].count(), 100 * (i + 2) + 1) << i;
  EXPECT_GT(keepalives("77"), haldenKeptAlive);
  EXPECT_EQ(zephorWhileDownloading, 0u);
  EXPECT_EQ(keepalives("512"), zephorKeptAlive);
  // Right after: the Zephor's newest reading, once, with its display text.
  ASSERT_EQ(zephor.size(), 2u);
  EXPECT_EQ(zephor[0].count(), 2800u + 1);
  EXPECT_EQ(zephor[1].text().rfind("DISP", 0), 0u);
  hub.pollInstruments();
  EXPECT_EQ(zephor.size(), 2u);
  second();
  ASSERT_EQ(zephor.size(), 4u);
  EXPECT_EQ(zephor[2].count(), 2900u + 1);
}
