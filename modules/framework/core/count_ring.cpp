/*
 * Holds the last 60 counts newest first; push moves the rest one place older, and sum adds the
 * newest n.
 */
#include "modules/framework/core/count_ring.h"

#include <algorithm>
#include <numeric>

namespace modules::framework {

void CountRing::push(std::int32_t count) {
  std::copy_backward(counts_.begin(), counts_.end() - 1, counts_.end());
  counts_[0] = count;
}

std::int64_t CountRing::sum(int n) const {
  // An n outside 0..60 is clamped, so 0 sums nothing and 99 sums all 60.
  n = std::clamp(n, 0, kSize);
  return std::accumulate(counts_.begin(), counts_.begin() + n, std::int64_t{0});
}

}  // namespace modules::framework
