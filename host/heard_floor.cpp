#include "host/heard_floor.h"

#include <algorithm>
#include <cmath>

namespace dawn {

Samples HeardFloor::Add(Samples sample, Seconds time) {
  const double offset =
      static_cast<double>(sample.count()) - time.count() * static_cast<double>(rate_.hz());
  offsets_[count_ % kReports] = offset;
  ++count_;
  const auto kept = offsets_.begin() + static_cast<std::ptrdiff_t>(std::min(count_, kReports));
  const double floor = *std::min_element(offsets_.begin(), kept);
  return sample - Samples(static_cast<std::int64_t>(std::llround(offset - floor)));
}

Samples HeardFloor::scatter() const {
  const auto kept = offsets_.begin() + static_cast<std::ptrdiff_t>(std::min(count_, kReports));
  if (count_ == 0) return Samples(0);
  const auto [low, high] = std::minmax_element(offsets_.begin(), kept);
  return Samples(static_cast<std::int64_t>(std::ceil(*high - *low)));
}

}  // namespace dawn
