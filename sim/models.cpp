/*
 * A fixed table gives each device type code its name, record family, memory pages, serial room,
 * calibration factor text, dead time and sensitivity. modelFor indexes it directly and returns one
 * shared fallback entry for any code outside the table.
 */
#include "sim/models.h"

#include <array>

namespace sim {
namespace {

// 2726 pages hold 5452 records.
constexpr int kLargeMemoryPages = 2726;
constexpr int kSmallMemoryPages = 678;

// Calibration values are plausible for the detector each model carries; they only have to
// look like a real instrument's to the modules.
const std::array<Model, 12> kModels = {{
    {0, "Unknown", Family::CountRate, kSmallMemoryPages, 16, "1000", 10000, 0},
    {1, "Halden 4 USB", Family::CountRate, kSmallMemoryPages, 16, "1600", 10000, 0},
    {2, "Fendril USB", Family::CountRate, kSmallMemoryPages, 16, "1000", 10000, 0},
    {3, "Halden 4EC USB", Family::CountRate, kSmallMemoryPages, 16, "5500", 12000, 0},
    {4, "Pallas USB", Family::CountRate, kSmallMemoryPages, 16, "0900", 0, 0},
    {5, "Tessaly USB", Family::PackedFlags, kSmallMemoryPages, 8, "0000", 4000, 3300},
    {6, "Nimbrel 200", Family::ByteFlags, kSmallMemoryPages, 15, "0000", 4000, 1200},
    {7, "Ostrel Adapter", Family::CountRate, kSmallMemoryPages, 16, "3000", 16667, 0},
    {8, "Zephor", Family::PackedFlags, kLargeMemoryPages, 8, "0000", 4000, 3300},
    {9, "Zephor EXP", Family::PackedFlags, kSmallMemoryPages, 8, "0000", 4000, 3300},
    {10, "Halden 200", Family::PackedFlags, kLargeMemoryPages, 8, "0000", 4000, 1000},
    {11, "Halden 1000EC", Family::PackedFlags, kLargeMemoryPages, 8, "0000", 4000, 3600},
}};

// Its type is -1, so callers that need the real code must keep it themselves.
const Model kUnknown = {-1, "unknown", Family::CountRate, kSmallMemoryPages, 16, "1000", 10000, 0};

}  // namespace

const Model& modelFor(int type) {
  // Entries are listed in type order 0..11, so the index is the type code.
  if (type >= 0 && type < static_cast<int>(kModels.size())) return kModels[type];
  return kUnknown;
}

}  // namespace sim
