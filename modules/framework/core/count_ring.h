#pragma once
// The counts of the last 60 seconds and their moving average.

#include <array>
#include <cstdint>

namespace modules::framework {

class CountRing {
 public:
  static constexpr int kSize = 60;

  // Entry 0 := count; the oldest entry drops out.
  void push(std::int32_t count);
  // All entries 0: the average restarts (Zero, lost signal).
  void clear() { counts_.fill(0); }
  // The integer sum of the newest n entries, 1 <= n <= 60.
  std::int64_t sum(int n) const;
  std::int32_t at(int i) const { return counts_[static_cast<std::size_t>(i)]; }

 private:
  std::array<std::int32_t, kSize> counts_{};
};

}  // namespace modules::framework
