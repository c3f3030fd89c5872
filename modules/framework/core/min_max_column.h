#pragma once
// A growing column of values that tells the least and greatest value between two indices
// without walking them: it keeps the extent of every 64, 4096 and 262144 values as they
// arrive. The chart asks this once per pixel column at every repaint and once a second for
// its scrolling window, whatever the length of the run.

#include <array>
#include <cstdint>
#include <deque>
#include <utility>

namespace modules::framework {

class MinMaxColumn {
 public:
  using Extent = std::pair<double, double>;  // least, greatest

  void push(double v);
  void clear();
  std::int64_t size() const { return static_cast<std::int64_t>(values_.size()); }
  double operator[](std::int64_t i) const { return values_[static_cast<std::size_t>(i)]; }
  // Of the values first .. last - 1; first < last. NaN values (no value) are left out; with
  // none but them the extent is (+inf, -inf).
  Extent extent(std::int64_t first, std::int64_t last) const;
  // Bytes held for the values and their summaries.
  std::size_t memoryBytes() const;

 private:
  static constexpr int kShift = 6;  // 64 entries per summary
  static constexpr std::int64_t kMask = (1 << kShift) - 1;
  static constexpr int kLevels = 3;

  // Deques grow in small blocks: no doubling that would briefly hold a long run twice.
  std::deque<double> values_;
  std::array<std::deque<Extent>, kLevels> levels_;
};

}  // namespace modules::framework
