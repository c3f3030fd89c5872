#pragma once
// What the simulator knows about each device type code: name, record layout family, memory
// size and the room the record gives the serial number.

#include <cstdint>
#include <string>

namespace sim {

enum class Family {
  CountRate,     // record with the serial in bytes 1-16 and big-endian calibration (types 1, 3, 4, 7, 2, unknown)
  PackedFlags,   // data-logging record with packed flag bits (types 5, 8, 9, 10, 11)
  ByteFlags,     // data-logging record with one byte per switch (type 6)
};

struct Model {
  int type = 0;
  const char* name = "";
  Family family = Family::CountRate;
  bool logs() const { return family != Family::CountRate; }  // has a memory of records and a clock
  int memoryPages = 678;
  std::size_t serialRoom = 16;  // characters the record holds
  const char* calFactor = "1000";  // count-rate: hundredths of cps per mR/h, four figures
  std::uint16_t deadTime = 0;      // 1/seconds
  std::uint16_t sensitivity = 0;   // data-logging: cpm per mR/h
};

// Any code 0..255; codes without a model of their own get the count-rate record.
const Model& modelFor(int type);

}  // namespace sim
