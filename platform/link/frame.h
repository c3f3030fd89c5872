#pragma once
// Frames of the desktop link, one per SOCK_SEQPACKET datagram, little-endian:
//
//   HELLO     u32 3, u64 window id, u16 n, class[n], u16 m, caption[m]
//   COPYDATA  u32 1, u64 dwData, u64 sender window id, u32 cbData, payload[cbData]
//   REPLY     u32 2, i64 result
//
// cbData is at most 65536. A frame whose length does not match what its fields say, or
// whose type is unknown, is invalid: the receiver drops it and closes the connection.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::link {

inline constexpr std::size_t kMaxPayload = 65536;
inline constexpr std::size_t kCopyDataHeader = 4 + 8 + 8 + 4;
inline constexpr std::size_t kMaxFrame = kCopyDataHeader + kMaxPayload;

enum class FrameType : std::uint32_t { CopyData = 1, Reply = 2, Hello = 3 };

struct Hello {
  std::uint64_t windowId = 0;
  std::string windowClass;
  std::string caption;  // Windows-1252 bytes
};

struct CopyData {
  std::uint64_t dwData = 0;
  std::uint64_t sender = 0;
  std::span<const std::uint8_t> payload;  // points into the received datagram
};

struct Reply {
  std::int64_t result = 0;
};

struct Invalid {};

using Frame = std::variant<Invalid, Hello, CopyData, Reply>;

std::vector<std::uint8_t> encodeHello(const Hello& h);
std::vector<std::uint8_t> encodeCopyData(std::uint64_t dwData, std::uint64_t sender,
                                         std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> encodeReply(std::int64_t result);

// Never reads outside `bytes`; a CopyData result refers into it.
Frame decode(std::span<const std::uint8_t> bytes);

// FNV-1a, 64 bits (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
std::uint64_t fnv1a64(std::string_view bytes);
// "C.h": the window class, a dot, and 16 lower-case hex digits of fnv1a64(caption).
std::string endpointName(std::string_view windowClass, std::string_view caption);
// Window classes are ASCII letters, digits and '_' only, so they cannot escape the folder.
bool isValidClass(std::string_view windowClass);

}  // namespace platform::link
