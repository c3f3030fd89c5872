// The simulator's control lines as anyone at its standard input may type them: every line
// gets one reply line, none ends it but "quit", and nothing blocks or exhausts it.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/fd_watcher.h"
#include "sim/control_lines.h"
#include "sim/simulator.h"

namespace {

sim::Simulator& simulator() {
  static platform::PollFdWatcher watcher;
  static sim::Simulator* s = [] {
    char name[] = "/tmp/vantor-fuzz-sim-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    sim::SimOptions o;
    o.bus = (std::filesystem::path(name) / "bus").string();
    auto* made = new sim::Simulator(watcher, o);
    if (!made->start()) std::abort();
    return made;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::Simulator& s = simulator();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    const sim::ControlReply reply = sim::runControlLine(s, line);
    if (reply.text.empty() || reply.text.find('\n') != std::string::npos) std::abort();
    if (reply.quit != (reply.text == "ok bye")) std::abort();
    if (reply.text.rfind("ok", 0) != 0 && reply.text.rfind("error ", 0) != 0 && reply.text.rfind("state ", 0) != 0 &&
        reply.text.rfind("commands ", 0) != 0)
      std::abort();
    s.advanceSeconds(1);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  s.unplugAll();
  return 0;
}
