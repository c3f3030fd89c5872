/*
 * Builds and writes the link trace lines. traceRequested reads the environment switch, traceLine
 * formats one message, and writeTrace puts it on standard error. TracedHubLink traces each
 * outgoing message before handing it to the wrapped link.
 */
#include "modules/framework/core/traffic_trace.h"

#include <cstdio>
#include <cstdlib>

namespace modules::framework {

bool traceRequested() {
  const char* v = std::getenv("VANTOR_MODULE_TRACE");
  // Tracing is on when the variable is set, is not empty and is not exactly "0".
  return v && *v && std::string_view(v) != "0";
}

std::string traceLine(std::string_view program, std::string_view direction, std::uint64_t dwData,
                      std::span<const std::uint8_t> payload, std::optional<std::int64_t> result) {
  std::string line = std::string(program) + ": " + std::string(direction) + " kind " + std::to_string(dwData) + ", " +
                     std::to_string(payload.size()) + " bytes";
  // The result appears only for incoming messages; outgoing ones pass nullopt.
  if (result) line += " -> " + std::to_string(*result);
  line += ':';
  static const char* kHex = "0123456789abcdef";
  // Each byte is written as two lowercase hex digits, high nibble first, so 26 becomes "1a".
  for (std::uint8_t b : payload) {
    line += ' ';
    line += kHex[b >> 4];
    line += kHex[b & 15];
  }
  return line;
}

void writeTrace(const std::string& line) {
  // Flushing each line keeps the trace complete even if the process ends abruptly.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

platform::Status TracedHubLink::sendToHub(std::uint64_t dwData, std::span<const std::uint8_t> payload,
                                          std::int64_t* result) {
  // The line is written before sending, so a send that fails or blocks is still traced.
  writeTrace(traceLine(program_, "out", dwData, payload, std::nullopt));
  return inner_.sendToHub(dwData, payload, result);
}

}  // namespace modules::framework
