/*
 * Turns the simulated-bus frames into datagram bytes and back, and builds and parses socket names.
 * encode() dispatches on the variant and writes the type byte first. decode() checks the overall
 * size, reads that byte, and parses the fields with a little-endian reader. It returns Invalid on
 * any short read, leftover byte or out-of-range length. The two helpers share the checks of the
 * seq-only frames and the seq-plus-report frames.
 */
#include "platform/hid/sim_wire.h"

#include <cstdio>

#include "platform/byte_codec.h"
#include "platform/hex.h"

namespace platform::hid::simwire {
namespace {

using platform::LeReader;
using platform::LeWriter;

// Every frame starts with its type byte.
LeWriter writer(Type t) {
  LeWriter w;
  w.u8(static_cast<std::uint8_t>(t));
  return w;
}

template <class Report>
Frame withReport(LeReader& r, Report f, bool mayBeEmpty = false) {
  // The report is everything after seq. An empty one is refused unless allowed, and decode()
  // allows it only for INPUT, the answer to a POLL that found nothing.
  if (!r.u32(f.seq) || !r.rest(f.report) || (f.report.empty() && !mayBeEmpty) || f.report.size() > kMaxReport)
    return Invalid{};
  return f;
}

template <class Request>
Frame withSeqOnly(LeReader& r, Request f) {
  // READ and POLL carry only seq; any byte after it makes the frame invalid.
  if (!r.u32(f.seq) || !r.atEnd()) return Invalid{};
  return f;
}

}  // namespace

std::vector<std::uint8_t> encode(const Frame& frame) {
  struct Visitor {
    // Invalid has no encoding and yields an empty vector.
    std::vector<std::uint8_t> operator()(const Invalid&) { return {}; }
    std::vector<std::uint8_t> operator()(const Hello& h) {
      // Names longer than kMaxName are cut here, because decode() refuses them.
      const std::string name = h.name.substr(0, kMaxName);
      return writer(Type::Hello)
          .u16(h.vendor)
          .u16(h.product)
          .u16(static_cast<std::uint16_t>(name.size()))
          .bytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()})
          .u16(static_cast<std::uint16_t>(h.descriptor.size()))
          .bytes(h.descriptor)
          .take();
    }
    std::vector<std::uint8_t> operator()(const Read& f) { return writer(Type::Read).u32(f.seq).take(); }
    std::vector<std::uint8_t> operator()(const Poll& f) { return writer(Type::Poll).u32(f.seq).take(); }
    std::vector<std::uint8_t> operator()(const Write& f) { return writer(Type::Write).u32(f.seq).bytes(f.report).take(); }
    std::vector<std::uint8_t> operator()(const GetFeature& f) {
      return writer(Type::GetFeature).u32(f.seq).u8(f.reportId).u16(f.length).take();
    }
    std::vector<std::uint8_t> operator()(const SetFeature& f) {
      return writer(Type::SetFeature).u32(f.seq).bytes(f.report).take();
    }
    std::vector<std::uint8_t> operator()(const Input& f) { return writer(Type::Input).u32(f.seq).bytes(f.report).take(); }
    std::vector<std::uint8_t> operator()(const Feature& f) {
      return writer(Type::Feature).u32(f.seq).bytes(f.report).take();
    }
    std::vector<std::uint8_t> operator()(const Done& f) {
      // The signed result goes out as its u32 bit pattern and decode() casts it back, so -5 sent
      // arrives as -5.
      return writer(Type::Done).u32(f.seq).u32(static_cast<std::uint32_t>(f.result)).take();
    }
  };
  return std::visit(Visitor{}, frame);
}

Frame decode(std::span<const std::uint8_t> bytes) {
  // The size is checked before anything is read, so bytes[0] below exists.
  if (bytes.empty() || bytes.size() > kMaxFrame) return Invalid{};
  LeReader r(bytes, 1);  // past the type byte
  switch (static_cast<Type>(bytes[0])) {
    case Type::Hello: {
      Hello h;
      std::uint16_t n = 0, m = 0;
      std::vector<std::uint8_t> name;
      if (!r.u16(h.vendor) || !r.u16(h.product) || !r.u16(n) || n > kMaxName || !r.bytes(n, name) || !r.u16(m) ||
          !r.bytes(m, h.descriptor) || !r.atEnd())
        return Invalid{};
      h.name.assign(name.begin(), name.end());
      return h;
    }
    case Type::Read: return withSeqOnly(r, Read{});
    case Type::Poll: return withSeqOnly(r, Poll{});
    case Type::GetFeature: {
      GetFeature f;
      if (!r.u32(f.seq) || !r.u8(f.reportId) || !r.u16(f.length) || !r.atEnd()) return Invalid{};
      return f;
    }
    case Type::Done: {
      Done f;
      std::uint32_t v = 0;
      if (!r.u32(f.seq) || !r.u32(v) || !r.atEnd()) return Invalid{};
      f.result = static_cast<std::int32_t>(v);
      return f;
    }
    case Type::Write: return withReport(r, Write{});
    case Type::SetFeature: return withReport(r, SetFeature{});
    case Type::Input: return withReport(r, Input{}, true);
    case Type::Feature: return withReport(r, Feature{});
  }
  // An unknown type byte matches no case and ends here.
  return Invalid{};
}

std::string socketName(std::uint16_t vendor, std::uint16_t product, std::string_view tag) {
  char head[16];
  // Two four-digit hex fields and two dashes make 10 characters plus the NUL, well within head;
  // vendor 0x1a2b and product 0x3c give "1a2b-003c-".
  std::snprintf(head, sizeof head, "%04x-%04x-", vendor, product);
  std::string name = head;
  // At most 40 tag characters are kept, and anything other than an ASCII letter, a digit, '-' or
  // '_' becomes '_', so "a b/c" becomes "a_b_c".
  for (char c : tag.substr(0, 40)) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    name += safe ? c : '_';
  }
  return name;
}

bool parseSocketName(std::string_view name, std::uint16_t& vendor, std::uint16_t& product) {
  // Only the prefix is checked, with dashes at positions 4 and 9, so a name shorter than 10
  // characters is refused; the tag is not looked at.
  if (name.size() < 10 || name[4] != '-' || name[9] != '-') return false;
  const auto v = parseHex<std::uint16_t>(name.substr(0, 4));
  const auto p = parseHex<std::uint16_t>(name.substr(5, 4));
  if (!v || !p) return false;
  vendor = *v;
  product = *p;
  return true;
}

}  // namespace platform::hid::simwire
