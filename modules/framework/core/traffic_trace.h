#pragma once
// A record of a module's link traffic: with VANTOR_MODULE_TRACE set, every message the
// module receives (with the result it answers) and every message it sends is written to
// standard error as one line, so that a field problem or an end-to-end test sees the
// traffic as it was:
//
//   Halden4: in kind 0, 4 bytes -> 1: 1a 00 00 00
//   Halden4: out kind 3, 6 bytes: 62 75 6d 70 21 00

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "modules/framework/core/hub_link.h"

namespace modules::framework {

bool traceRequested();

std::string traceLine(std::string_view program, std::string_view direction, std::uint64_t dwData,
                      std::span<const std::uint8_t> payload, std::optional<std::int64_t> result);

void writeTrace(const std::string& line);

// Traces what goes out, then sends it through `inner`.
class TracedHubLink final : public HubLink {
 public:
  TracedHubLink(HubLink& inner, std::string program) : inner_(inner), program_(std::move(program)) {}
  platform::Status sendToHub(std::uint64_t dwData, std::span<const std::uint8_t> payload,
                             std::int64_t* result = nullptr) override;

 private:
  HubLink& inner_;
  std::string program_;
};

}  // namespace modules::framework
