// A report recording as a user sends it: read back, and each interface played back with
// the host's requests taken from the same bytes. Nothing may crash, hang or read past the
// input.

#include <cstdint>
#include <string_view>

#include "platform/hid/report_recording.h"
#include "sim/replayed_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<platform::hid::RecordedDevice> devices;
  if (!platform::hid::parseRecording(text, devices)) return 0;
  for (const auto& d : devices) {
    sim::ReplayedDevice device(d, "replay");
    const std::span<const std::uint8_t> bytes(data, size);
    for (std::size_t i = 0; i < 32 && i < size; ++i) {
      device.elapsed(static_cast<std::int64_t>(data[i]) * 50);
      (void)device.inputReport();
      (void)device.takeOutput(bytes.subspan(i, std::min<std::size_t>(9, size - i)));
      (void)device.featureReport(data[i] & 1, 65);
      (void)device.takeFeature(bytes.subspan(i));
    }
  }
  return 0;
}
