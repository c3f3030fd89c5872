/*
 * Parses a HID report descriptor into the report sizes and variables of a ReportDescriptor, one
 * item at a time. Parser walks the bytes and sends each short item to a handler by its type.
 * Global items update the current Globals, which can be pushed and popped. Local items gather
 * usages and usage ranges into Locals. Main items either track collection depth or lay out a data
 * field, and each main item then clears the locals. A field appends its bits to the report of its
 * kind and current report ID, creating that report on first use, and turns into Variables.
 */
#include "platform/hid/report_descriptor.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace platform::hid {
namespace {

// The Linux kernel's own bounds for a HID report (include/linux/hid.h, hid-core.c): a device
// it would refuse cannot reach us through hidraw, and a simulated one gets no more room.
constexpr std::uint32_t kMaxBufferBytes = 16384;  // HID_MAX_BUFFER_SIZE, with the report ID byte
// Payload bits one report may hold, leaving out the ID byte: 16383 bytes, or 131064 bits. It is
// 64-bit so that adding a field's size to a report's bits cannot wrap.
constexpr std::uint64_t kMaxReportBits = std::uint64_t(kMaxBufferBytes - 1) * 8;
constexpr std::uint32_t kMaxUsages = 12288;       // HID_MAX_USAGES: fields and usages of one main item
constexpr std::size_t kMaxFields = 256;           // HID_MAX_FIELDS: data main items of one report
constexpr std::uint32_t kMaxFieldBits = 256;      // the kernel's largest report size
// Applied only to data fields, so constant padding may still be as wide as kMaxFieldBits.
constexpr std::uint32_t kMaxDataFieldBits = 32;   // values are decoded into 64-bit integers
// The kernel bounds each main item; the hub keeps a slot per variable, so the whole
// descriptor gets what the kernel gives one item.
constexpr std::size_t kMaxVariables = kMaxUsages;
// Bounds on Push nesting and collection nesting, so the parser's memory stays bounded whatever the
// bytes say.
constexpr std::size_t kMaxGlobalStack = 16;
constexpr std::size_t kMaxCollectionDepth = 32;

// Values of bType, bits 2-3 of the prefix byte.
enum ItemType { Main = 0, Global = 1, Local = 2, Reserved = 3 };

// State set by global items. It lasts across main items until changed or popped, and Push copies
// it whole, report ID included.
struct Globals {
  std::uint16_t usagePage = 0;
  std::int64_t logicalMin = 0, logicalMax = 0;
  std::int64_t physicalMin = 0, physicalMax = 0;
  bool physicalSet = false;
  std::int32_t unitExponent = 0;
  std::uint32_t unit = 0;
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  // Stays 0, meaning unnumbered reports, until a Report ID item sets 1..255.
  std::uint8_t reportId = 0;
};

// A usage or a usage range; `extended` usages carry their own page.
struct UsageRange {
  // For an extended usage, min and max carry the page in their upper 16 bits.
  std::uint32_t min = 0, max = 0;
  bool extended = false;
};

// Usage items seen since the last main item. A Usage Minimum and a Usage Maximum are held, in
// either order, until both have come, and are then closed into one range.
struct Locals {
  std::vector<UsageRange> usages;
  bool haveMin = false, haveMax = false;
  std::uint32_t min = 0, max = 0;
  bool minExtended = false;
  // Counts usages rather than ranges, so a range 1..10 adds 10. It never exceeds kMaxUsages,
  // because both places that add to it check first.
  std::uint32_t total = 0;  // usages over all ranges
};

Status bad(std::size_t offset, const std::string& what) {
  return Status::fail(Fault::BadData, "report descriptor, byte " + std::to_string(offset) + ": " + what);
}

// Little-endian, so bytes 34 12 give 0x1234. Empty data gives 0, and four bytes fill exactly 32
// bits.
std::uint32_t unsignedData(std::span<const std::uint8_t> d) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < d.size(); ++i) v |= std::uint32_t(d[i]) << (8 * i);
  return v;
}

// Sign-extends from the item's own size: one byte 0xFF gives -1, where unsignedData gives 255.
// Zero-length data gives 0.
std::int32_t signedData(std::span<const std::uint8_t> d) {
  std::uint32_t v = unsignedData(d);
  switch (d.size()) {
    case 1: return static_cast<std::int8_t>(v);
    case 2: return static_cast<std::int16_t>(v);
    case 4: return static_cast<std::int32_t>(v);
    default: return 0;
  }
}

class Parser {
 public:
  explicit Parser(ReportDescriptor& out) : out_(out) {}

  // Stops at the first bad item. pos never passes bytes.size(), so `bytes.size() - pos` cannot
  // wrap in the bounds checks.
  Status run(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return bad(0, "empty descriptor");
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      const std::size_t at = pos;
      const std::uint8_t prefix = bytes[pos++];
      // The tag of a long item is ignored and only its data size matters. For example, FE 03 tt a
      // b c consumes five bytes after the prefix.
      if (prefix == 0xFE) {  // long item: bDataSize, bLongItemTag, data
        if (bytes.size() - pos < 2) return bad(at, "long item header runs past the end");
        const std::size_t n = bytes[pos];
        pos += 2;
        if (bytes.size() - pos < n) return bad(at, "long item data runs past the end");
        pos += n;
        continue;
      }
      // A bSize of 3 means four data bytes, not three.
      static constexpr std::size_t kSizes[4] = {0, 1, 2, 4};
      const std::size_t n = kSizes[prefix & 3];
      if (bytes.size() - pos < n) return bad(at, "item data runs past the end (descriptor truncated)");
      const auto data = bytes.subspan(pos, n);
      pos += n;
      const int tag = prefix >> 4;
      Status st;
      switch ((prefix >> 2) & 3) {
        case Main: st = mainItem(at, tag, data); break;
        case Global: st = globalItem(at, tag, data); break;
        case Local: st = localItem(at, tag, data); break;
        default: st = bad(at, "reserved item type"); break;
      }
      if (!st) return st;
    }
    // The offset reported for this error is the descriptor's length, one past its last byte.
    if (depth_ != 0) return bad(bytes.size(), "collection not closed at the end");
    return Status::success();
  }

 private:
  Status globalItem(std::size_t at, int tag, std::span<const std::uint8_t> d) {
    switch (tag) {
      // The page is truncated to 16 bits, so a four-byte Usage Page keeps only its low half.
      case 0x0: g_.usagePage = static_cast<std::uint16_t>(unsignedData(d)); break;
      case 0x1: g_.logicalMin = signedData(d); break;
      // A maximum is signed only when its minimum is: 0..0xFF in one byte means 255.
      case 0x2: g_.logicalMax = d.size() && g_.logicalMin < 0 ? signedData(d) : std::int64_t(unsignedData(d)); break;
      // physicalSet records whether the descriptor gave a physical range at all; field() falls
      // back to the logical range when it did not. Pop restores this flag along with everything
      // else.
      case 0x3: g_.physicalMin = signedData(d); g_.physicalSet = true; break;
      case 0x4:
        g_.physicalMax = d.size() && g_.physicalMin < 0 ? signedData(d) : std::int64_t(unsignedData(d));
        g_.physicalSet = true;
        break;
      case 0x5: {
        // One byte holds a 4-bit two's-complement exponent (0x0F is -1).
        std::uint32_t v = unsignedData(d);
        // One byte below 16 is a 4-bit two's-complement value: 0x0E gives -2 and 0x07 gives 7.
        // Anything else is sign-extended from its own size, so a byte 0xF0 gives -16.
        g_.unitExponent = (d.size() == 1 && v < 16) ? (v >= 8 ? int(v) - 16 : int(v)) : signedData(d);
        break;
      }
      case 0x6: g_.unit = unsignedData(d); break;
      case 0x7:
        g_.reportSize = unsignedData(d);
        if (g_.reportSize > kMaxFieldBits) return bad(at, "report size " + std::to_string(g_.reportSize) + " too large");
        break;
      case 0x8: {
        std::uint32_t id = unsignedData(d);
        // An explicit ID of 0 is rejected because 0 marks unnumbered reports. A two-byte 0x0100 is
        // rejected because it does not fit the ID byte.
        if (id == 0 || id > 255) return bad(at, "report ID " + std::to_string(id) + " outside 1..255");
        g_.reportId = static_cast<std::uint8_t>(id);
        break;
      }
      case 0x9:
        g_.reportCount = unsignedData(d);
        // Together with the report-size bound, this keeps size x count within 256 x 12288 bits.
        if (g_.reportCount > kMaxUsages) return bad(at, "report count " + std::to_string(g_.reportCount) + " too large");
        break;
      case 0xA:
        // Push and Pop copy the whole Globals, so a Pop also restores the report ID and the
        // physicalSet flag.
        if (stack_.size() >= kMaxGlobalStack) return bad(at, "push nested too deeply");
        stack_.push_back(g_);
        break;
      case 0xB:
        if (stack_.empty()) return bad(at, "pop without push");
        g_ = stack_.back();
        stack_.pop_back();
        break;
      default: return bad(at, "unknown global item tag " + std::to_string(tag));
    }
    return Status::success();
  }

  Status localItem(std::size_t at, int tag, std::span<const std::uint8_t> d) {
    const std::uint32_t v = unsignedData(d);
    const bool extended = d.size() == 4;
    switch (tag) {
      case 0x0:
        // The limit counts usages across all ranges of this main item, not items.
        if (l_.total >= kMaxUsages) return bad(at, "too many usages");
        l_.usages.push_back({v, v, extended});
        ++l_.total;
        break;
      // closeRange succeeds without doing anything until the other bound has also arrived.
      case 0x1: l_.haveMin = true; l_.min = v; l_.minExtended = extended; return closeRange(at);
      case 0x2: l_.haveMax = true; l_.max = v; return closeRange(at);
      default: break;  // designators, strings and delimiters name things we do not use
    }
    return Status::success();
  }

  // Turns a complete Minimum/Maximum pair into one range. For example, min 1 and max 3 add three
  // usages. An extended min 0x00090001 with max 0x0005 becomes 0x00090001..0x00090005.
  Status closeRange(std::size_t at) {
    if (!(l_.haveMin && l_.haveMax)) return Status::success();
    std::uint32_t lo = l_.min, hi = l_.max;
    // An extended minimum carries the page; the maximum's page bits must agree with it.
    if (l_.minExtended) hi = (lo & 0xFFFF0000u) | (hi & 0xFFFFu);
    if (hi < lo) return bad(at, "usage maximum below usage minimum");
    // Computed in 64 bits so that hi - lo + 1 cannot overflow. kMaxUsages - total cannot wrap,
    // since total never exceeds the limit.
    if (std::uint64_t(hi) - lo + 1 > kMaxUsages - l_.total) return bad(at, "too many usages");
    l_.usages.push_back({lo, hi, l_.minExtended});
    l_.total += hi - lo + 1;
    // Cleared so that the next Minimum and Maximum start a new range. A lone bound left over is
    // dropped when mainItem resets the locals.
    l_.haveMin = l_.haveMax = false;
    return Status::success();
  }

  // Returns the page and usage: taken from the usage's upper and lower 16 bits if it is extended,
  // otherwise the current global page with the usage's low 16 bits.
  std::pair<std::uint16_t, std::uint16_t> resolve(const UsageRange& r, std::uint32_t u) const {
    if (r.extended) return {static_cast<std::uint16_t>(u >> 16), static_cast<std::uint16_t>(u)};
    return {g_.usagePage, static_cast<std::uint16_t>(u)};
  }

  // The data of Input, Output and Feature items is their field_flags. The data of Collection,
  // which gives the collection type, is ignored.
  Status mainItem(std::size_t at, int tag, std::span<const std::uint8_t> d) {
    Status st;
    switch (tag) {
      case 0x8: st = field(at, ReportKind::Input, unsignedData(d)); break;
      case 0x9: st = field(at, ReportKind::Output, unsignedData(d)); break;
      case 0xB: st = field(at, ReportKind::Feature, unsignedData(d)); break;
      case 0xA:
        if (depth_ >= kMaxCollectionDepth) return bad(at, "collections nested too deeply");
        ++depth_;
        break;
      case 0xC:
        if (depth_ == 0) return bad(at, "end collection without collection");
        --depth_;
        break;
      default: return bad(at, "unknown main item tag " + std::to_string(tag));
    }
    // The locals are reset after every main item, collections included, as HID defines. Usages
    // therefore never carry over into the next field.
    l_ = Locals{};
    return st;
  }

  // Lays out one Input, Output or Feature item. It reserves size x count bits at the end of its
  // report, then emits Variables unless the field is empty or constant.
  Status field(std::size_t at, ReportKind kind, std::uint32_t flags) {
    const std::uint64_t fieldBits = std::uint64_t(g_.reportSize) * g_.reportCount;
    // fields_ grows in step with out_.reports, so the same index ri counts the data items of that
    // report.
    int ri = out_.findReport(kind, g_.reportId);
    if (ri < 0) {
      out_.reports.push_back({kind, g_.reportId, 0});
      fields_.push_back(0);
      ri = static_cast<int>(out_.reports.size() - 1);
    }
    Report& report = out_.reports[ri];
    // The check comes before the addition, so a report's bits never exceed kMaxReportBits. For
    // example, size 8 with count 64 adds 512 bits.
    if (report.bits + fieldBits > kMaxReportBits)
      return bad(at, "report longer than " + std::to_string(kMaxReportBits / 8) + " bytes");
    const std::uint32_t offset = report.bits;
    report.bits += static_cast<std::uint32_t>(fieldBits);
    // Padding and zero-bit fields still advance the report's size but produce no variable. They
    // also do not count toward kMaxFields.
    if (fieldBits == 0 || (flags & field_flags::Constant)) return Status::success();
    if (g_.reportSize > kMaxDataFieldBits) return bad(at, "data field of " + std::to_string(g_.reportSize) + " bits");
    // This counts data main items per report, not the variables they expand into.
    if (++fields_[ri] > kMaxFields) return bad(at, "more than " + std::to_string(kMaxFields) + " fields in a report");

    Variable base;
    base.report = ri;
    base.bitSize = g_.reportSize;
    base.flags = flags;
    base.logicalMin = g_.logicalMin;
    base.logicalMax = g_.logicalMax;
    // Without a physical range the logical one stands in, as HID 1.11 defines it.
    base.physicalMin = g_.physicalSet ? g_.physicalMin : g_.logicalMin;
    base.physicalMax = g_.physicalSet ? g_.physicalMax : g_.logicalMax;
    base.unit = g_.unit;
    base.unitExponent = g_.unitExponent;

    // Stands in when no usage was given, giving usage 0 on the current page.
    const UsageRange none{0, 0, false};
    // For example, usages 0x04..0x1D with count 6 give one variable with usage 0x04, usageMax 0x1D
    // and six elements. Each element holds an index into that usage range.
    if (!(flags & field_flags::Variable)) {  // array: one variable over the whole usage list
      Variable v = base;
      const UsageRange& front = l_.usages.empty() ? none : l_.usages.front();
      const UsageRange& back = l_.usages.empty() ? none : l_.usages.back();
      std::tie(v.usagePage, v.usage) = resolve(front, front.min);
      v.usageMax = resolve(back, back.max).second;
      v.bitOffset = offset;
      v.count = g_.reportCount;
      return add(at, v);
    }
    // One variable per usage, walking the ranges in order; the last usage covers every field
    // left over.
    std::size_t range = 0;
    // For example, usages X and Y with count 4 and size 8 give X at offset+0 with count 1, then Y
    // at offset+8 with count 3. A range 1..3 with count 2 gives usages 1 and 2, and usage 3 goes
    // unused.
    std::uint32_t next = l_.usages.empty() ? 0 : l_.usages.front().min;
    std::uint32_t done = 0;
    while (done < g_.reportCount) {
      const UsageRange& r = l_.usages.empty() ? none : l_.usages[range];
      Variable v = base;
      std::tie(v.usagePage, v.usage) = resolve(r, next);
      v.usageMax = v.usage;
      v.bitOffset = offset + done * g_.reportSize;
      // With no usages at all, the first pass is last, so a single usage-0 variable takes every
      // element.
      const bool last = l_.usages.empty() || (range + 1 == l_.usages.size() && next == r.max);
      v.count = last ? g_.reportCount - done : 1;
      done += v.count;
      if (Status st = add(at, v); !st) return st;
      // Moves to the next usage within the range, then to the start of the next range. Once the
      // last usage is reached, `last` has already ended the loop.
      if (next < r.max) {
        ++next;
      } else if (range + 1 < l_.usages.size()) {
        next = l_.usages[++range].min;
      }
    }
    return Status::success();
  }

  // The cap is over the whole descriptor, not per report.
  Status add(std::size_t at, const Variable& v) {
    if (out_.variables.size() >= kMaxVariables) return bad(at, "too many variables");
    out_.variables.push_back(v);
    return Status::success();
  }

  ReportDescriptor& out_;
  Globals g_;
  Locals l_;
  // Bounded by kMaxGlobalStack; a Pop on an empty stack fails.
  std::vector<Globals> stack_;
  std::vector<std::size_t> fields_;  // data main items of each report, by report index
  // Must be back at 0 when the bytes end, or run() fails.
  std::size_t depth_ = 0;
};

}  // namespace

// Returns "?" for a value cast into ReportKind outside its three members.
const char* kindName(ReportKind kind) {
  switch (kind) {
    case ReportKind::Input: return "input";
    case ReportKind::Output: return "output";
    case ReportKind::Feature: return "feature";
  }
  return "?";
}

bool ReportDescriptor::usesReportIds() const {
  return std::any_of(reports.begin(), reports.end(), [](const Report& r) { return r.id != 0; });
}

// A linear search keyed on both kind and ID, so input report 1 and feature report 1 are separate
// entries.
int ReportDescriptor::findReport(ReportKind kind, std::uint8_t id) const {
  for (std::size_t i = 0; i < reports.size(); ++i)
    if (reports[i].kind == kind && reports[i].id == id) return static_cast<int>(i);
  return -1;
}

Status parseReportDescriptor(std::span<const std::uint8_t> bytes, ReportDescriptor& out) {
  // out is cleared first, and the Parser fills a local object, so a failed parse leaves out empty
  // rather than half-filled.
  out = {};
  ReportDescriptor parsed;
  Status st = Parser(parsed).run(bytes);
  if (st) out = std::move(parsed);
  return st;
}

}  // namespace platform::hid
