#pragma once
// The module's side of the desktop link, as the module's behaviour sees it: one operation,
// a synchronous send to the hub's window. Tests put a fake behind it.

#include <cstdint>
#include <span>

#include "platform/status.h"

namespace modules::framework {

// The hub's window class; its caption does not matter.
inline constexpr const char* kHubWindowClass = "TVantorUSB";

class HubLink {
 public:
  virtual ~HubLink() = default;
  // Sends to the hub's window, looked up anew for every message, and returns once the hub
  // has handled it. Messages the hub sends back meanwhile are handled inside this call.
  // NotFound when no hub window exists. `result`, when given, receives the hub's answer.
  virtual platform::Status sendToHub(std::uint64_t dwData, std::span<const std::uint8_t> payload,
                                     std::int64_t* result = nullptr) = 0;
};

}  // namespace modules::framework
