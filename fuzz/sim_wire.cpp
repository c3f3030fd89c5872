// The simulated bus's frame decoder on any datagram, from either side: a frame it accepts
// encodes back to the same bytes; a socket name it accepts names the same IDs again.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/hid/sim_wire.h"

using namespace platform::hid::simwire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Frame frame = decode(bytes);
  if (!std::holds_alternative<Invalid>(frame)) {
    const auto again = encode(frame);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) std::abort();
  }
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  std::uint16_t vendor = 0, product = 0, v2 = 0, p2 = 0;
  if (parseSocketName(name, vendor, product) &&
      (!parseSocketName(socketName(vendor, product, name), v2, p2) || v2 != vendor || p2 != product))
    std::abort();
  return 0;
}
