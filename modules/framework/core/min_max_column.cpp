#include "modules/framework/core/min_max_column.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modules::framework {
namespace {

// Least above greatest: the extent of no values.
constexpr MinMaxColumn::Extent kEmpty{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

}  // namespace

void MinMaxColumn::push(double v) {
  const auto n = static_cast<std::uint64_t>(values_.size());
  values_.push_back(v);
  for (int level = 0; level < kLevels; ++level) {
    auto& summaries = levels_[static_cast<std::size_t>(level)];
    const std::uint64_t at = n >> (kShift * (level + 1));
    if (at == summaries.size()) {
      // A NaN (no value) starts an empty summary, which the values after it widen.
      summaries.push_back(std::isnan(v) ? kEmpty : Extent{v, v});
    } else {
      Extent& e = summaries[at];
      e.first = std::min(e.first, v);
      e.second = std::max(e.second, v);
    }
  }
}

void MinMaxColumn::clear() {
  // Assigning empty deques gives their blocks back; clear() may keep some.
  values_ = {};
  for (auto& summaries : levels_) summaries = {};
}

MinMaxColumn::Extent MinMaxColumn::extent(std::int64_t first, std::int64_t last) const {
  Extent e = kEmpty;
  // The running extent is the first operand, so a NaN (no value) leaves it as it is.
  auto take = [&e](double lo, double hi) {
    e.first = std::min(e.first, lo);
    e.second = std::max(e.second, hi);
  };
  std::int64_t i = std::max<std::int64_t>(first, 0), j = std::min(last, size());
  // Single values up to the edges of whole summaries, then whole summaries level by level.
  while (i < j && (i & kMask)) {
    const double v = values_[static_cast<std::size_t>(i++)];
    take(v, v);
  }
  while (j > i && (j & kMask)) {
    const double v = values_[static_cast<std::size_t>(--j)];
    take(v, v);
  }
  i >>= kShift;
  j >>= kShift;
  for (int level = 0; level < kLevels && i < j; ++level) {
    const auto& summaries = levels_[static_cast<std::size_t>(level)];
    auto takeAt = [&](std::int64_t k) {
      const Extent& s = summaries[static_cast<std::size_t>(k)];
      take(s.first, s.second);
    };
    if (level + 1 == kLevels) {
      while (i < j) takeAt(i++);
      break;
    }
    while (i < j && (i & kMask)) takeAt(i++);
    while (j > i && (j & kMask)) takeAt(--j);
    i >>= kShift;
    j >>= kShift;
  }
  return e;
}

std::size_t MinMaxColumn::memoryBytes() const {
  std::size_t bytes = values_.size() * sizeof(double);
  for (const auto& summaries : levels_) bytes += summaries.size() * sizeof(Extent);
  return bytes;
}

}  // namespace modules::framework
