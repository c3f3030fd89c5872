#pragma once
// A desktop of one's own for end-to-end tests of the module programs: private runtime and
// home folders, the test's end of the link, and a module program run with the test as its hub.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/link/link.h"
#include "platform/qt_fd_watcher.h"
#include "tests/modules/module_fakes.h"
#include "tests/support/files.h"
#include "tests/support/private_desktop.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace module_testing {

namespace fs = std::filesystem;
using platform::link::Link;
using platform::link::Message;
using testing_support::Program;
using SteadyClock = std::chrono::steady_clock;

inline std::vector<std::uint8_t> textPayload(const std::string& t) {
  std::vector<std::uint8_t> p(t.begin(), t.end());
  p.push_back(0);
  return p;
}

// Private folders for one test and the test's own end of the link.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    env = testing_support::privateDesktop(run, home);
    env["VANTOR_MODULE_TRACE"] = "1";
    fs::create_directories(bus);
    ASSERT_TRUE(platform::link::prepareLinkDir(linkDir).ok());
    link = std::make_unique<Link>(linkDir, watcher);
  }

  bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    for (auto end = SteadyClock::now() + std::chrono::milliseconds(ms); !done() && SteadyClock::now() < end;) watcher.runOnce(10);
    return done();
  }
  void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
  }
  std::unique_ptr<Program> startHalden4(const std::vector<std::string>& args) {
    return std::make_unique<Program>(fs::path(VANTOR_BIN_DIR) / "Halden4", args, env, tmp.path());
  }

  testing_support::TempDir tmp;
  fs::path run = tmp.path() / "run", home = tmp.path() / "home", bus = tmp.path() / "bus";
  fs::path linkDir = run / "vantor-usb";
  std::map<std::string, std::string> env;
  platform::PollFdWatcher watcher;
  std::unique_ptr<Link> link;
};

// The records of a tab-delimited file with CR LF line ends, after its heading line.
inline std::vector<std::vector<std::string>> records(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<std::vector<std::string>> out;
  std::size_t at = text.find("\r\n");  // past the heading
  while (at != std::string::npos && at + 2 < text.size()) {
    const std::size_t end = text.find("\r\n", at + 2);
    std::vector<std::string> fields;
    std::stringstream line(text.substr(at + 2, end - at - 2));
    for (std::string f; std::getline(line, f, '\t');) fields.push_back(f);
    out.push_back(fields);
    at = end;
  }
  return out;
}


// "1,200.0 cpm" to 1200.
inline double leadingNumber(std::string text) {
  std::erase(text, ',');
  return std::stod(text);
}

// One module program driven by the test as its hub: its preferences set up beforehand, a
// block answering its first "bump!", then what `drive` sends it; the grid rows it autosaves.
struct ProgramRun {
  std::vector<std::vector<std::string>> rows;
  std::string err;
  std::string ini;  // the preference file after the program ended
  int exitCode = -1;
};

class ProgramWithOutsideHub : public Desktop {
 protected:
  // Sends one message to the module and returns its answer (-1 when the send failed).
  using Send = std::function<std::int64_t(std::uint64_t dwData, std::span<const std::uint8_t> payload)>;

  // The program ends by SIGTERM, or by `endText` sent to it when given.
  ProgramRun runProgram(const std::string& program, const std::string& windowClass, const std::string& caption,
                        const std::vector<std::string>& args, const std::string& preferences, const ConfigBlock& block,
                        const std::function<void(const Send&)>& drive, const std::string& endText = {}) {
    ProgramRun result;
    const fs::path ini = home / "config" / "vantor-usb" / (program + ".ini");
    fs::create_directories(ini.parent_path());
    std::ofstream(ini) << preferences;
    platform::link::WindowId hubWindow = 0;
    std::optional<platform::link::Peer> module;
    bool blockSent = false;
    EXPECT_TRUE(link->registerWindow("TVantorUSB", "Vantor USB",
                                     [&](const Message& m) -> std::int64_t {
                                       if (m.dwData == 3 && !blockSent && module) {
                                         blockSent = true;
                                         link->send(*module, 1, block, hubWindow);
                                       }
                                       return 0;
                                     },
                                     &hubWindow)
                    .ok());
    Program p(fs::path(VANTOR_BIN_DIR) / program, args, env, tmp.path());
    EXPECT_TRUE(pumpUntil([&] { return (module = link->find(windowClass, caption)).has_value(); })) << p.err();
    EXPECT_TRUE(pumpUntil([&] { return blockSent; })) << p.err();
    if (module) {
      drive([&](std::uint64_t dwData, std::span<const std::uint8_t> payload) {
        std::int64_t r = -1;
        return link->send(*module, dwData, payload, hubWindow, &r).ok() ? r : -1;
      });
      if (!endText.empty()) link->send(*module, 3, textPayload(endText), hubWindow);
    }
    if (endText.empty()) p.terminate();
    result.exitCode = p.wait(10000);
    result.err = p.err();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const auto& f : testing_support::filesStartingWith(home / "Documents" / "Vantor USB Data", "Grid ")) {
      const auto r = records(f);
      result.rows.insert(result.rows.end(), r.begin(), r.end());
    }
    fs::remove_all(home / "Documents");
    result.ini = testing_support::fileBytes(ini);
    link->unregisterWindow(hubWindow);
    return result;
  }
};

// A grid row every second, autosaved every four rows: count, then the rate in cps.
inline constexpr const char* kGridEverySecond =
    "[Preferences]\r\nAveragingTime=0\r\nUnits=0\r\nIntervalSec=1\r\nAutoSaveGridDatapoints=4\r\nGridOpt1=1\r\n"
    "GridOpt2=0\r\n";

}  // namespace module_testing
