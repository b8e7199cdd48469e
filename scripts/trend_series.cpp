// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/trend_series.h"

#include <algorithm>

namespace telvaro {

// Keeps time-stamped samples in a ring whose vector size is its capacity, while size_ counts the
// live ones. append clamps the time, drops what has expired, then makes room. The time order this
// keeps lets firstAtOrAfter bisect and nearest compare just two neighbours.
TrendSeries::TrendSeries(size_t maxPoints, int64_t maxSpanMs)
    : maxPoints_(std::max<size_t>(1, maxPoints)), maxSpanMs_(maxSpanMs) {}

void TrendSeries::grow() {
  // Grown in steps rather than reserved whole: most scripts of a short session never need the
  // ceiling.
  const size_t capacity = std::min(maxPoints_, std::max<size_t>(1024, ring_.size() * 2));
  std::vector<TrendSample> grown;
  grown.reserve(capacity);
  // Copying oldest first unwraps the ring, so head_ can restart at 0.
  for (size_t i = 0; i < size_; ++i)
    grown.push_back((*this)[i]);
  grown.resize(capacity);
  ring_ = std::move(grown);
  head_ = 0;
}

void TrendSeries::append(TrendSample sample) {
  if (size_ > 0)
    sample.timeMs = std::max(sample.timeMs, back().timeMs);
  while (size_ > 0 && (*this)[0].timeMs < sample.timeMs - maxSpanMs_)
    dropFront();
  // Also true before the first append, 0 == 0, so grow() gives the ring slots before the modulo
  // below divides by its size.
  if (size_ == ring_.size()) {
    if (ring_.size() < maxPoints_)
      grow();
    else
      dropFront();
  }
  ring_[(head_ + size_) % ring_.size()] = sample;
  ++size_;
}

size_t TrendSeries::firstAtOrAfter(int64_t timeMs) const {
  size_t low = 0;
  size_t high = size_;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if ((*this)[middle].timeMs < timeMs)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

size_t TrendSeries::nearest(int64_t timeMs) const {
  const size_t after = firstAtOrAfter(timeMs);
  if (after == 0 || size_ == 0)
    return after == 0 && size_ > 0 ? 0 : size_;
  if (after == size_)
    return size_ - 1;
  return timeMs - (*this)[after - 1].timeMs <= (*this)[after].timeMs - timeMs ? after - 1 : after;
}

} // namespace telvaro
