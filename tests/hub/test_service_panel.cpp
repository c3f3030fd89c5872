// The service panel's actions on the simulated bus, without a window: the serial number
// written into each record layout, the record and a memory page into the log, and entries
// that are not numbers.

#include <fstream>

#include "platform/hex.h"
#include "sim/log_memory.h"
#include "tests/hub/hub_fixture.h"

using namespace hubtest;

namespace {

using Record = std::vector<std::uint8_t>;

class ServicePanel : public HubOnBus {
 protected:
  // The record the instrument holds now, from the simulator's state line.
  Record record(const std::string& serial) {
    const std::string st = sim("state " + serial);
    const auto at = st.find("feature=") + 8;
    Record out;
    for (std::size_t i = 0; i < 64; ++i) out.push_back(*platform::parseHex<std::uint8_t>(st.substr(at + 2 * i, 2)));
    return out;
  }
  std::vector<std::string> logTail(std::size_t n) const {
    const auto& log = hubPtr->display.log;
    return {log.end() - static_cast<std::ptrdiff_t>(std::min(n, log.size())), log.end()};
  }
};

std::vector<std::string> byteLines(const Record& bytes, std::size_t from, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 8 == 0)
      lines.emplace_back();
    else
      lines.back() += '\t';
    lines.back() += std::to_string(bytes[from + i]);
  }
  return lines;
}

}  // namespace

// Only the serial field of the instrument's own layout is written, up to its length and
// filled with 0 bytes; a longer serial number or a No changes nothing. The bytes after the
// field (an isotope name, a flag byte) are marked first so that an overwrite shows.
TEST_F(ServicePanel, WriteSerialNumberIntoTheSerialFieldOfEachLayout) {
  struct Case {
    int type;
    const char* serial;
    std::size_t room;
    std::string entry;
    bool yes;
    std::string refusal;  // empty: the question is asked
  };
  const std::string sixteen = "ABCDEFGHIJKLMNOP";
  const Case cases[] = {
      {1, "77", 16, sixteen, true, ""},  // count-rate: all 16, no terminating 0
      {1, "78", 16, sixteen + "Q", true, "Entered Serial Number exceeds 16 characters! Operatation canceled."},
      {8, "512", 8, "12345678", true, ""},
      {8, "513", 8, "88", true, ""},
      {8, "514", 8, "123456789", true, "Entered Serial Number exceeds 8 characters! Operatation canceled."},
      {6, "1201", 15, sixteen.substr(0, 15), true, ""},
      {6, "1202", 15, sixteen, true, "Entered Serial Number exceeds 15 characters! Operatation canceled."},
      {8, "515", 8, "88", false, ""},
  };
  for (const auto& c : cases)
    ASSERT_EQ(sim("plug " + std::to_string(c.type) + " " + c.serial), std::string("ok plugged ") + c.serial);
  hub::Hub& hub = startHub();
  ASSERT_EQ(hub.deviceCount(), static_cast<int>(std::size(cases)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial + (" <- " + c.entry));
    int n = 0;
    while (hub.serialOf(n) != c.serial) ASSERT_LT(++n, hub.deviceCount());
    hub::AttachedInstrument& inst = *hub.instrument(n);
    for (std::size_t i = 1 + c.room; i < 64; ++i) inst.block[i] = static_cast<std::uint8_t>(0x80 + i);
    ASSERT_TRUE(inst.writeRecord());
    const Record before = record(c.serial);
    dialogs.shown.clear();
    dialogs.answer = c.yes;
    hub.display.devNumText = std::to_string(n);
    hub.display.serialEntry = c.entry;
    hub.writeSerial();

    Record expected = before;
    if (c.refusal.empty() && c.yes) {
      std::fill_n(expected.begin() + 1, c.room, 0);
      std::copy(c.entry.begin(), c.entry.end(), expected.begin() + 1);
    }
    EXPECT_EQ(record(c.serial), expected);
    const std::string shown = c.refusal.empty() ? "Write new serial number\r\n" + c.entry + "\r\nto Device #" +
                                                      std::to_string(n) + "\r\n(current SN is " + c.serial + ")?"
                                                : c.refusal;
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Vantor USB: " + shown});
  }
}

// "Refresh" reads the record again, gives it to the module and logs it: the model's line,
// then bytes 0-53 eight to a line.
TEST_F(ServicePanel, RefreshLogsAZephorsRecord) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  openModule("TfrmZephor", "Zephor #512 ");
  commands("512");
  hub.display.log.clear();
  hub.refreshRecord();

  const Record rec = record("512");
  std::vector<std::string> expected = {"Zephor ready"};
  for (auto& l : byteLines(rec, 0, 54)) expected.push_back(l);
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_EQ(expected[1].substr(0, 2), "8\t");
  EXPECT_EQ(logTail(100), expected);
  EXPECT_EQ(commands("512"), std::vector<std::string>{"4600000000000000"});
  const auto& inbox = modules["Zephor #512 "];
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].kind, 1u);
  EXPECT_TRUE(std::equal(rec.begin(), rec.end(), inbox[0].payload.begin()));

  // A record that does not come reaches neither the module nor the hub's tables.
  simulator->call([](sim::Simulator& s) {
    s.find("512")->faults.featureFails = true;
    return 0;
  });
  hub.display.log.clear();
  const auto block = hub.instrument(0)->block;
  hub.refreshRecord();
  EXPECT_EQ(logTail(100), std::vector<std::string>{"ReadOneFeatureReport failed..."});
  EXPECT_EQ(hub.instrument(0)->block, block);
  EXPECT_EQ(inbox.size(), 1u);
  EXPECT_EQ(hub.serialTable(0), "512");
}

// "Get 1 Mem" from 0 walks through the memory a page a click, logging bytes 0-47 of each;
// the instrument then presents its own record again, so the hub keeps its serial number.
TEST_F(ServicePanel, GetOneMemoryPageFromZero) {
  std::vector<std::uint8_t> memory(678 * 48, 0);
  for (std::size_t i = 0; i < 96; ++i) memory[i] = static_cast<std::uint8_t>(i + 1);
  const auto file = tmp.path() / "memory.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(memory.data()), memory.size());
  ASSERT_EQ(sim("plug 6 1201 memory=" + file.string()), "ok plugged 1201");
  hub::Hub& hub = startHub();
  const auto block = hub.instrument(0)->block;
  commands("1201");
  hub.display.pageIndex = "0";
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    hub.display.log.clear();
    hub.readOnePage();
    EXPECT_EQ(logTail(100), byteLines(memory, 48 * p, 48));
    EXPECT_EQ(hub.display.pageIndex, std::to_string(p + 1));
    const auto sent = commands("1201");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), p == 0 ? "4d00000000000000" : "4d01000000000000");
    EXPECT_EQ(sent.back(), p == 0 ? "4600000000000000" : "4601000000000000");  // 'F'; byte 1 kept
    EXPECT_EQ(hub.instrument(0)->block, block);
    EXPECT_EQ(hub.serialTable(0), "1201");
    EXPECT_FALSE(hub.downloading());
  }
}

// An entry that is not a number in its range ends the action with a message, and nothing
// reaches the instrument.
TEST_F(ServicePanel, EntriesThatAreNotNumbersSendNothing) {
  ASSERT_EQ(sim("plug 8 512"), "ok plugged 512");
  hub::Hub& hub = startHub();
  struct Case {
    const char* devNum;
    const char* page;
    const char* frequency;
    void (hub::Hub::*action)();
    const char* message;
  };
  const Case cases[] = {
      {"one", "0", "1000", &hub::Hub::writeSerial, "\"one\" is not a device number. Operation canceled."},
      {"1", "0", "1000", &hub::Hub::writeSerial, "Selected Device Number does not exist! Operation canceled."},
      {"", "0", "1000", &hub::Hub::playTone, "\"\" is not a device number. Operation canceled."},
      {"0", "0", "1k", &hub::Hub::playTone, "\"1k\" is not a frequency from 0 to 65535 Hz. Operation canceled."},
      {"0", "0", "65535", &hub::Hub::raiseTone,
       "\"65536\" is not a frequency from 0 to 65535 Hz. Operation canceled."},
      {"0", "x1", "1000", &hub::Hub::readOnePage, "\"x1\" is not a page number from 0 to 65535. Operation canceled."},
      {"0", "-1", "1000", &hub::Hub::readOnePage,
       "\"-1\" is not a page number from 0 to 65535. Operation canceled."},
  };
  const Record before = record("512");
  commands("512");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    dialogs.shown.clear();
    hub.display.devNumText = c.devNum;
    hub.display.serialEntry = "88";
    hub.display.pageIndex = c.page;
    hub.display.frequency = c.frequency;
    (hub.*c.action)();
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{std::string("Vantor USB: ") + c.message});
    EXPECT_EQ(commands("512"), std::vector<std::string>{});
    EXPECT_EQ(record("512"), before);
    EXPECT_EQ(hub.display.pageIndex, c.page);
  }
  // The volume and click source name their device the same way.
  dialogs.shown.clear();
  hub.display.devNumText = "zero";
  hub.setVolume(2);
  hub.setClickSource(0);
  EXPECT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(commands("512"), std::vector<std::string>{});
}
