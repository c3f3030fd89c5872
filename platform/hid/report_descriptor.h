#pragma once
// The reports and variables a HID interface declares in its report descriptor.
//
// Items are read as USB HID 1.11 section 6.2.2 defines them: a prefix byte (bSize in bits
// 0-1 giving 0, 1, 2 or 4 data bytes, bType in bits 2-3: main, global, local; bTag in bits
// 4-7), then the data, little-endian. A long item (prefix 0xFE) is skipped whole.
//
// Each main Input/Output/Feature item adds its report_size x report_count bits to the report
// of its kind and current report ID. A Variable item becomes one variable per declared usage;
// when there are fewer usages than fields, the last usage takes all remaining fields as one
// array variable (the way the instruments declare their 8-byte command and 64-byte record).
// An Array item becomes one variable whose elements hold usage indexes. Constant fields
// (padding) take room but yield no variable.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform::hid {

enum class ReportKind : int { Input = 0, Output = 1, Feature = 2 };

const char* kindName(ReportKind kind);

// Bits of the main item's data, as the descriptor gives them.
namespace field_flags {
inline constexpr std::uint32_t Constant = 1u << 0;
inline constexpr std::uint32_t Variable = 1u << 1;  // clear: array
inline constexpr std::uint32_t Relative = 1u << 2;
inline constexpr std::uint32_t Wrap = 1u << 3;
inline constexpr std::uint32_t NonLinear = 1u << 4;
inline constexpr std::uint32_t NoPreferred = 1u << 5;
inline constexpr std::uint32_t NullState = 1u << 6;
inline constexpr std::uint32_t Volatile = 1u << 7;
inline constexpr std::uint32_t BufferedBytes = 1u << 8;
}  // namespace field_flags

struct Report {
  ReportKind kind = ReportKind::Input;
  std::uint8_t id = 0;       // 0: the interface does not number its reports
  std::uint32_t bits = 0;    // payload size, without the report ID byte

  std::size_t bytes() const { return (bits + 7) / 8; }
};

struct Variable {
  int report = -1;              // index into ReportDescriptor::reports
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;      // for an array: the first usage of its range
  std::uint16_t usageMax = 0;   // for an array: the last usage; otherwise equal to usage
  std::uint32_t bitOffset = 0;  // of element 0 within the report payload
  std::uint32_t bitSize = 0;    // of one element
  std::uint32_t count = 1;      // elements
  std::uint32_t flags = 0;      // field_flags
  std::int64_t logicalMin = 0, logicalMax = 0;  // 64 bits: an unsigned 32-bit maximum must fit
  std::int64_t physicalMin = 0, physicalMax = 0;
  std::uint32_t unit = 0;
  std::int32_t unitExponent = 0;

  bool isArray() const { return !(flags & field_flags::Variable); }
  // The value is read as a signed number only when the logical range reaches below zero.
  bool isSigned() const { return logicalMin < 0; }
};

struct ReportDescriptor {
  std::vector<Report> reports;
  std::vector<Variable> variables;

  bool usesReportIds() const;
  // -1 when the descriptor declares no such report.
  int findReport(ReportKind kind, std::uint8_t id) const;
};

// A pure function over bytes: it never reads past `bytes`, and on malformed or truncated
// input it fails with Fault::BadData and a detail naming the offset and what was wrong.
Status parseReportDescriptor(std::span<const std::uint8_t> bytes, ReportDescriptor& out);

}  // namespace platform::hid
