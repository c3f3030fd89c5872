// A simulated instrument of any model taking any records and command records the hub may
// write, seconds passing in between; what it presents stays one record wide.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "sim/simulated_instrument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  sim::PlugSpec spec;
  spec.type = in.ConsumeIntegral<std::uint8_t>();
  spec.serial = "1";
  spec.cps = in.ConsumeFloatingPointInRange(0.0, 1e7);
  if (in.ConsumeBool()) spec.memory = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 4800));
  if (!sim::SimulatedInstrument::check(spec)) return 0;
  sim::SimulatedInstrument instrument(spec, 7, {2024, 1, 31, 23, 59, 0});
  while (in.remaining_bytes()) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        const auto record = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 70));
        const int taken = instrument.setFeature(record);
        if (taken != static_cast<int>(record.size()) && taken >= 0) std::abort();
        break;
      }
      case 1: {
        sim::CommandRecord c{};
        const auto bytes = in.ConsumeBytes<std::uint8_t>(c.size());
        std::copy(bytes.begin(), bytes.end(), c.begin());
        instrument.command(c);
        break;
      }
      case 2: instrument.second(); break;
      case 3:
        if (instrument.record()[0] != instrument.type()) std::abort();  // its type code stays its own
        (void)instrument.feature();
        (void)instrument.takeCommands();
        break;
    }
  }
  return 0;
}
