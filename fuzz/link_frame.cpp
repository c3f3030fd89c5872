// The desktop link's frame decoder on any datagram: it never reads outside it, and a frame it
// accepts encodes back to the very same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/link/frame.h"

using namespace platform::link;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Frame frame = decode(bytes);
  std::vector<std::uint8_t> again;
  if (const auto* h = std::get_if<Hello>(&frame)) {
    again = encodeHello(*h);
    // A class that passes the check cannot name a file outside the link folder.
    if (isValidClass(h->windowClass) && endpointName(h->windowClass, h->caption).find('/') != std::string::npos)
      std::abort();
  } else if (const auto* c = std::get_if<CopyData>(&frame)) {
    again = encodeCopyData(c->dwData, c->sender, c->payload);
  } else if (const auto* r = std::get_if<Reply>(&frame)) {
    again = encodeReply(r->result);
  } else {
    return 0;
  }
  if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
