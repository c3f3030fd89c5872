#pragma once
// The instrument's three reports as its report descriptor declares them: usage page 1, the
// ten usages the hub looks for, no report IDs.
//
//   input, 15 bytes: wCPSa u16 (usage 0x30), wCPSb u16 (0x31), wADCa u16 (0x38),
//                    wADCb u16 (0x42), wADCc u16 (0x41), wStatus u16 (0x40),
//                    wComm u16 (0x46), bTS u8 (0x32); little-endian, in this order
//   output, 8 bytes: abControl (0x43), the command record
//   feature, 64 bytes: abCalData (0x44), the configuration record or a memory page

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

inline constexpr std::size_t kInputBytes = 15;
inline constexpr std::size_t kCommandBytes = 8;
inline constexpr std::size_t kFeatureBytes = 64;

using InputReport = std::array<std::uint8_t, kInputBytes>;
using CommandRecord = std::array<std::uint8_t, kCommandBytes>;
using FeatureRecord = std::array<std::uint8_t, kFeatureBytes>;

struct Reading {
  std::uint32_t counts = 0;        // wCPSa low word, wCPSb high word
  std::uint32_t display = 0;       // wADCa low word, wADCb high word
  std::uint16_t unitCode = 0;      // wADCc
  std::uint16_t status = 0;        // wStatus: memory pointer
  std::uint16_t comm = 0;          // wComm: buffer full, or a cycle counter
  std::uint8_t timeStamp = 0;      // bTS
};

InputReport encodeInput(const Reading& r);
const std::vector<std::uint8_t>& instrumentDescriptor();

}  // namespace sim
