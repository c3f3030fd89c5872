// A Halden 4 module taking any messages the hub, or anything posing as it, may send: counts,
// configuration blocks, texts and unknown kinds, with the one-second watchdog in between.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "tests/modules/module_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  module_testing::Halden4Module m;
  m.hub.present = in.ConsumeBool();
  while (in.remaining_bytes()) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0: m.module.takeMessage(0, module_testing::countPayload(in.ConsumeIntegral<std::uint32_t>())); break;
      case 1: {
        // A block that names this instrument's type, so that more than its first check runs.
        auto block = module_testing::halden4Block(in.ConsumeRandomLengthString(20));
        for (auto& b : block) b = in.ConsumeBool() ? in.ConsumeIntegral<std::uint8_t>() : b;
        m.block(block);
        break;
      }
      case 2: {
        const std::uint64_t kind = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint64_t>(0, 4)
                                                    : in.ConsumeIntegral<std::uint64_t>();
        const auto payload = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 300));
        m.module.takeMessage(kind, payload);
        break;
      }
      case 3: m.module.watchdogTick(); break;
      case 4:
        m.module.setAveragingIndex(in.ConsumeIntegralInRange(-1, 59));
        m.module.setDisplayUnit(in.ConsumeIntegralInRange(-1, 8));
        break;
    }
  }
  return 0;
}
