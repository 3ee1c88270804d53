#include "host/heard_floor.h"

#include <algorithm>
#include <cmath>

namespace dawn {

Samples HeardFloor::Add(Samples sample, Seconds time) {
  const double offset =
      static_cast<double>(sample.count()) - time.count() * static_cast<double>(rate_.hz());
  offsets_[count_ % kReports] = offset;
  ++count_;
  // The lowest of n reports taken at moments of no pattern lies above the
  // block's end by about the gap between neighbouring reports, which the
  // lower half of them tells (their density is even across a block).
  const std::size_t n = std::min(count_, kReports);
  std::array<double, kReports> sorted = offsets_;
  std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
  const std::size_t k = (n + 1) / 2;
  const double gap = k >= 2 ? (sorted[k - 1] - sorted[0]) / static_cast<double>(k - 1) : 0.0;
  const double floor = sorted[0] - gap;
  return sample - Samples(static_cast<std::int64_t>(std::llround(offset - floor)));
}

Samples HeardFloor::scatter() const {
  const auto kept = offsets_.begin() + static_cast<std::ptrdiff_t>(std::min(count_, kReports));
  if (count_ == 0) return Samples(0);
  const auto [low, high] = std::minmax_element(offsets_.begin(), kept);
  return Samples(static_cast<std::int64_t>(std::ceil(*high - *low)));
}

}  // namespace dawn
