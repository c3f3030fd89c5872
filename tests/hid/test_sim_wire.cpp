#include <gtest/gtest.h>

#include "platform/hid/sim_wire.h"

using namespace platform::hid::simwire;

namespace {

TEST(SimWire, EveryFrameSurvivesARoundTrip) {
  const std::vector<Frame> frames = {
      Hello{0x1781, 0x08E9, "Zephor", {0x05, 0x01, 0xC0}},
      Read{7},
      Write{8, {0, 'M', 5, 0, 0, 0, 0, 0, 0}},
      GetFeature{9, 3, 65},
      SetFeature{10, {0, 1, 2, 3}},
      Input{11, {0, 57, 0}},
      Feature{12, std::vector<std::uint8_t>(65, 0xAB)},
      Done{13, -22},
      Poll{14},
      Input{15, {}},  // a POLL's answer when nothing is queued
  };
  for (const auto& f : frames) {
    const auto bytes = encode(f);
    const Frame back = decode(bytes);
    ASSERT_EQ(back.index(), f.index());
    EXPECT_EQ(encode(back), bytes);
  }
}

TEST(SimWire, MalformedFramesAreInvalid) {
  auto good = encode(Hello{1, 2, "abc", {1, 2, 3}});
  std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {0x63},                                    // unknown type
      {2, 1, 0, 0},                              // READ with a short seq
      {2, 1, 0, 0, 0, 9},                        // READ with a byte left over
      {3, 1, 0, 0, 0},                           // WRITE without a report
      {9, 1, 0, 0, 0, 0},                        // POLL with a byte left over
      std::vector<std::uint8_t>(kMaxFrame + 1, 6),  // oversized
  };
  // HELLO cut anywhere, and with a length field claiming more than came.
  for (std::size_t n = 1; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + n);
  auto longer = good;
  longer[5] = 200;
  bad.push_back(longer);
  // A name longer than any sender writes (255 bytes), though the frame has room for it.
  std::vector<std::uint8_t> longName = {1, 0x81, 0x17, 0xE9, 0x08, 0, 1};
  longName.resize(longName.size() + 256, 'n');
  longName.insert(longName.end(), {0, 0});
  bad.push_back(longName);
  for (const auto& b : bad) EXPECT_TRUE(std::holds_alternative<Invalid>(decode(b))) << b.size();
}

TEST(SimWire, SocketNamesCarryTheIdsAndStayInTheFolder) {
  const std::string name = socketName(0x1781, 0x08E9, "../x y/512-1");
  EXPECT_EQ(name, "1781-08e9-___x_y_512-1");
  std::uint16_t v = 0, p = 0;
  ASSERT_TRUE(parseSocketName(name, v, p));
  EXPECT_EQ(v, 0x1781);
  EXPECT_EQ(p, 0x08E9);
  for (const char* other : {"", ".plug-1-2", "1781-08e9", "17g1-08e9-x", "1781_08e9-x"})
    EXPECT_FALSE(parseSocketName(other, v, p)) << other;
}

}  // namespace
