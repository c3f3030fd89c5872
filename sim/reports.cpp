#include "sim/reports.h"

#include "platform/byte_codec.h"

namespace sim {

InputReport encodeInput(const Reading& r) {
  InputReport b{};
  auto put16 = [&](std::size_t at, std::uint32_t v) { platform::putLe(b, at, v, 2); };
  put16(0, r.counts & 0xFFFF);
  put16(2, r.counts >> 16);
  put16(4, r.display & 0xFFFF);
  put16(6, r.display >> 16);
  put16(8, r.unitCode);
  put16(10, r.status);
  put16(12, r.comm);
  b[14] = r.timeStamp;
  return b;
}

const std::vector<std::uint8_t>& instrumentDescriptor() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> d = {
        0x05, 0x01,                    // usage page 1
        0x09, 0x00,                    // usage 0
        0xA1, 0x01,                    // collection (application)
        0x15, 0x00,                    //   logical minimum 0
        0x27, 0xFF, 0xFF, 0x00, 0x00,  //   logical maximum 65535
        0x75, 0x10,                    //   report size 16
        0x95, 0x01,                    //   report count 1
    };
    for (std::uint8_t usage : {0x30, 0x31, 0x38, 0x42, 0x41, 0x40, 0x46})
      d.insert(d.end(), {0x09, usage, 0x81, 0x02});  // usage, input (data, variable, absolute)
    d.insert(d.end(), {
                          0x26, 0xFF, 0x00,  //   logical maximum 255
                          0x75, 0x08,        //   report size 8
                          0x09, 0x32, 0x81, 0x02,  // bTS
                          0x95, 0x08,        //   report count 8
                          0x09, 0x43, 0x91, 0x02,  // abControl, output
                          0x95, 0x40,        //   report count 64
                          0x09, 0x44, 0xB1, 0x02,  // abCalData, feature
                          0xC0,              // end collection
                      });
    return d;
  }();
  return bytes;
}

}  // namespace sim
