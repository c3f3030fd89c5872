// A count-rate module (Halden 4, Pallas or Ostrel) taking any messages the hub, or anything
// posing as it, may send: counts, configuration blocks, texts and unknown kinds, with the
// one-second watchdog, selector choices and Ostrel's correction and timed count in between.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "modules/countrate/core/ostrel_calibration.h"
#include "tests/modules/module_fakes.h"

namespace {

modules::framework::Profile profileFor(int model) {
  switch (model) {
    case 1: return modules::countrate::pallasProfile("1.0.0.1");
    case 2: return modules::countrate::ostrelProfile("1.0.0.2");
    default: return modules::countrate::halden4Profile("1.1.2.0");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int model = in.ConsumeIntegralInRange(0, 2);
  module_testing::Halden4Module m(profileFor(model));
  m.hub.present = in.ConsumeBool();
  while (in.remaining_bytes()) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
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
      case 5:
        if (model == 2) {
          auto& ostrel = static_cast<modules::countrate::OstrelCalibration&>(*m.familyPart);
          ostrel.setCorrecting(in.ConsumeBool());
          auto& timed = ostrel.timedCount();
          const std::string preset = in.ConsumeRandomLengthString(12);
          if (in.ConsumeBool()) timed.start(QString::fromLatin1(preset));
          else if (!preset.empty()) timed.acceptPresetKey(QString::fromLatin1(preset.substr(1)), QLatin1Char(preset[0]));
          if (in.ConsumeBool()) timed.clear();
        }
        break;
    }
  }
  return 0;
}
