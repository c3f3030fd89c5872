/*
 * Encodes and decodes the desktop-link frames with a little-endian writer and reader, and derives
 * endpoint file names from the window class and caption. Each encoder sizes its buffer up front
 * and writes the u32 type first. decode() reads that type and returns Invalid on a short read,
 * leftover bytes or an oversized payload.
 */
#include "platform/link/frame.h"

#include <cstdio>

#include "platform/byte_codec.h"

namespace platform::link {
namespace {

using platform::LeReader;
using platform::LeWriter;

std::string asString(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

}  // namespace

std::vector<std::uint8_t> encodeHello(const Hello& h) {
  // The capacity is the u32 type, the u64 window id and two u16 lengths, plus the two strings.
  LeWriter w(4 + 8 + 4 + h.windowClass.size() + h.caption.size());
  w.u32(static_cast<std::uint32_t>(FrameType::Hello));
  w.u64(h.windowId);
  w.u16(static_cast<std::uint16_t>(h.windowClass.size()));
  w.bytes(h.windowClass.data(), h.windowClass.size());
  w.u16(static_cast<std::uint16_t>(h.caption.size()));
  w.bytes(h.caption.data(), h.caption.size());
  return w.take();
}

std::vector<std::uint8_t> encodeCopyData(std::uint64_t dwData, std::uint64_t sender,
                                         std::span<const std::uint8_t> payload) {
  LeWriter w(kCopyDataHeader + payload.size());
  w.u32(static_cast<std::uint32_t>(FrameType::CopyData));
  w.u64(dwData);
  w.u64(sender);
  w.u32(static_cast<std::uint32_t>(payload.size()));
  w.bytes(payload.data(), payload.size());
  return w.take();
}

std::vector<std::uint8_t> encodeReply(std::int64_t result) {
  // 12 bytes: the u32 type and the i64 result.
  LeWriter w(12);
  w.u32(static_cast<std::uint32_t>(FrameType::Reply));
  w.u64(static_cast<std::uint64_t>(result));
  return w.take();
}

Frame decode(std::span<const std::uint8_t> bytes) {
  LeReader r(bytes);
  std::uint32_t type = 0;
  if (!r.u32(type)) return Invalid{};
  switch (static_cast<FrameType>(type)) {
    case FrameType::Hello: {
      Hello h;
      std::uint16_t n = 0, m = 0;
      std::span<const std::uint8_t> cls, cap;
      if (!r.u64(h.windowId) || !r.u16(n) || !r.bytes(n, cls) || !r.u16(m) || !r.bytes(m, cap) || !r.atEnd())
        return Invalid{};
      h.windowClass = asString(cls);
      h.caption = asString(cap);
      return h;
    }
    case FrameType::CopyData: {
      CopyData c;
      std::uint32_t cb = 0;
      // cb is bounded before the payload is read, and the payload stays a span into `bytes`, so it
      // is valid only while that buffer lives.
      if (!r.u64(c.dwData) || !r.u64(c.sender) || !r.u32(cb) || cb > kMaxPayload || !r.bytes(cb, c.payload) ||
          !r.atEnd())
        return Invalid{};
      return c;
    }
    case FrameType::Reply: {
      std::uint64_t v = 0;
      if (!r.u64(v) || !r.atEnd()) return Invalid{};
      // The u64 bits are cast back to signed, so a negative result written by encodeReply comes
      // back unchanged.
      return Reply{static_cast<std::int64_t>(v)};
    }
  }
  return Invalid{};
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Bytes are taken as unsigned char so that caption bytes above 0x7f are not sign-extended before
  // the xor.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string endpointName(std::string_view windowClass, std::string_view caption) {
  char hex[17];
  // 16 hex digits plus the NUL fill hex[17]; class "Foo" gives "Foo." followed by 16 digits.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(caption)));
  return std::string(windowClass) + "." + hex;
}

bool isValidClass(std::string_view windowClass) {
  if (windowClass.empty() || windowClass.size() > 200) return false;
  for (char c : windowClass) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace platform::link
