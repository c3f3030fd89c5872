// The HID agent on a device that declares any descriptor and sends any reports: every
// report is read, every value looked at, set and written back.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "platform/fd_watcher.h"
#include "platform/hid/hid_agent.h"
#include "tests/hid/memory_device.h"

using namespace platform::hid;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The interface is shared with the source, so descriptor, features and inputs filled later in
  // this run are what the agent sees.
  auto intf = std::make_shared<testing_support::MemoryInterface>();
  // Up to 4096 descriptor bytes, and fewer when the input runs out.
  intf->descriptor = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 4096));
  platform::PollFdWatcher watcher;
  std::vector<std::unique_ptr<DeviceSource>> sources;
  sources.push_back(std::make_unique<testing_support::MemorySource>(intf));
  HidAgent agent(watcher, std::move(sources));
  agent.settings.timeoutMs = 0;
  (void)agent.startup();
  // A descriptor the agent cannot open ends the run normally; it is not treated as a finding.
  if (!agent.openAll()) return 0;

  for (int r = 0; agent.reportInfo(r) && in.remaining_bytes(); ++r) {
    const Report& report = *agent.reportInfo(r);
    // Up to two bytes longer than the report, so data of the wrong length is exercised too; for
    // feature reports the first byte keys the stored feature.
    auto bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, report.bytes() + 2));
    if (bytes.empty()) continue;
    if (report.kind == ReportKind::Feature) intf->features[bytes[0]] = bytes;
    intf->inputs.push_back(std::move(bytes));
    agent.setCurrentReport(r);
    (void)agent.readCurrentReport();
  }
  for (int v = 0; const Variable* info = agent.variableInfo(v); ++v) {
    agent.setCurrentVariable(v);
    const int count = static_cast<int>(std::min<std::uint32_t>(info->count, 64));
    // Indices run from -1 to count inclusive, one past each end of the array (capped at 64
    // elements), so out-of-range indices are exercised.
    for (int e = -1; e <= count; ++e) {
      const std::int64_t value = agent.currentVarValArray(e);
      // A value must fit in its field read signed or unsigned: for bitSize 8, -256 to 255 passes
      // and 256 aborts.
      if (info->bitSize < 64 && (value >= (std::int64_t(1) << info->bitSize) || value < -(std::int64_t(1) << info->bitSize)))
        std::abort();  // a value wider than its field
      agent.setCurrentVarValArray(e, in.ConsumeIntegral<std::int64_t>());
    }
    agent.setCurrentReport(agent.reportOfVariable(v));
    (void)agent.writeCurrentReport();
  }
  agent.shutdown();
  return 0;
}
