// The report-descriptor parser on any bytes a device may claim as its descriptor: what it
// accepts stays inside the kernel's bounds and every variable lies inside its report.

#include <cstdint>
#include <cstdlib>

#include "platform/hid/report_descriptor.h"

using namespace platform::hid;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReportDescriptor rd;
  if (!parseReportDescriptor({data, size}, rd)) {
    if (!rd.reports.empty() || !rd.variables.empty()) std::abort();
    return 0;
  }
  for (const Report& r : rd.reports)
    if (r.bytes() > 16383) std::abort();
  if (rd.variables.size() > 12288) std::abort();
  for (const Variable& v : rd.variables) {
    if (v.report < 0 || static_cast<std::size_t>(v.report) >= rd.reports.size()) std::abort();
    if (v.bitSize == 0 || v.bitSize > 32 || v.count == 0) std::abort();
    if (std::uint64_t(v.bitOffset) + std::uint64_t(v.count) * v.bitSize > rd.reports[v.report].bits) std::abort();
  }
  return 0;
}
