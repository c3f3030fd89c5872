#pragma once
// Frames between a simulated instrument (the server, in vantor-sim) and the simulated-bus
// backend of the HID layer (the client). Both sides include this one header.
//
// The bus is a folder. Each plugged instrument is a listening AF_UNIX/SOCK_SEQPACKET socket
// in it named "vvvv-pppp-TAG" (vendor and product ID as four lower-case hex digits each; TAG
// any further characters that make the name unique). The server binds under a name starting
// with "." and renames the socket into place once it listens, so a watcher of the folder never
// sees a socket that refuses connections. Unplugging unlinks the name, then closes the
// listening socket and every connection (the client sees a hang-up: the device is gone).
//
// One frame per datagram, little-endian, first byte the frame type:
//
//   HELLO        1, u16 vendor, u16 product, u16 n, name[n], u16 m, descriptor[m]
//                server -> client, once, right after the connection is accepted
//   READ         2, u32 seq                              client -> server
//   WRITE        3, u32 seq, report[...]                 client -> server (output report)
//   GET_FEATURE  4, u32 seq, u8 report id, u16 length    client -> server
//   SET_FEATURE  5, u32 seq, report[...]                 client -> server
//   INPUT        6, u32 seq, report[...]                 answer to READ and POLL; empty only
//                                                        for a POLL that found no report
//   FEATURE      7, u32 seq, report[...]                 answer to GET_FEATURE
//   DONE         8, u32 seq, i32 result                  answer to WRITE and SET_FEATURE:
//                                                        bytes taken, or a negative errno
//   POLL         9, u32 seq                              client -> server
//
// Every report starts with its report ID byte (0 when the instrument does not number its
// reports), as hidraw's buffers do. Each request gets exactly one answer with its seq. READ is
// answered with the oldest report in the connection's input queue, or, when that is empty,
// with the next report the instrument sends (a new reading each simulated second, its current
// report repeated every tenth of a second in between), as a hidraw read waits. POLL is a read
// that does not wait: it is answered at once with the oldest queued report, or with an empty
// INPUT when there is none. A client has at most one READ or POLL outstanding; when its caller
// gave up waiting, the report that answers it later is kept for the next read. Other answers
// to a request given up on are skipped.
//
// A frame longer than kMaxFrame, shorter than its fields, with bytes left over or of unknown
// type is invalid; the receiver drops the connection and never reads past what arrived.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::hid::simwire {

inline constexpr std::size_t kMaxReport = 4096 + 1;
inline constexpr std::size_t kMaxName = 255;  // a longer name is cut by the sender, refused by the receiver
inline constexpr std::size_t kMaxFrame = 1 + 2 + 2 + 2 + 256 + 2 + 4096;  // the largest is HELLO

enum class Type : std::uint8_t {
  Hello = 1,
  Read = 2,
  Write = 3,
  GetFeature = 4,
  SetFeature = 5,
  Input = 6,
  Feature = 7,
  Done = 8,
  Poll = 9,
};

struct Hello {
  std::uint16_t vendor = 0, product = 0;
  std::string name;
  std::vector<std::uint8_t> descriptor;
};
struct Read { std::uint32_t seq = 0; };
struct Poll { std::uint32_t seq = 0; };
struct Write { std::uint32_t seq = 0; std::vector<std::uint8_t> report; };
struct GetFeature { std::uint32_t seq = 0; std::uint8_t reportId = 0; std::uint16_t length = 0; };
struct SetFeature { std::uint32_t seq = 0; std::vector<std::uint8_t> report; };
struct Input { std::uint32_t seq = 0; std::vector<std::uint8_t> report; };
struct Feature { std::uint32_t seq = 0; std::vector<std::uint8_t> report; };
struct Done { std::uint32_t seq = 0; std::int32_t result = 0; };
struct Invalid {};

using Frame = std::variant<Invalid, Hello, Read, Write, GetFeature, SetFeature, Input, Feature, Done, Poll>;

std::vector<std::uint8_t> encode(const Frame& frame);
Frame decode(std::span<const std::uint8_t> bytes);

// The socket name for an instrument: "vvvv-pppp-" followed by `tag` made safe for a file name.
std::string socketName(std::uint16_t vendor, std::uint16_t product, std::string_view tag);
// Reads vendor and product back from a socket name; false for names that are not ours.
bool parseSocketName(std::string_view name, std::uint16_t& vendor, std::uint16_t& product);

}  // namespace platform::hid::simwire
