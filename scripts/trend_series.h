// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace telvaro {

// One polled value of a script at a moment; a value that is not a number is a gap in the line.
// A gap carries which text of the history says why in the payload of its NaN, so that a sample
// stays 16 bytes: a day of 20 scripts is then 28 MB rather than 41.
struct TrendSample {
  int64_t timeMs = 0; // milliseconds since the epoch
  double value = 0;   // NaN: a gap

  static TrendSample gap(int64_t timeMs, uint32_t reason) {
    return {timeMs, std::bit_cast<double>(kQuietNan | reason)};
  }
  bool isGap() const { return std::isnan(value); }
  // For a gap: the index of its reason in the history.
  uint32_t reason() const { return static_cast<uint32_t>(std::bit_cast<uint64_t>(value)); }

private:
  static constexpr uint64_t kQuietNan = 0x7FF8'0000'0000'0000;
};

// 24 h at one poll a second is 86,400 points; the ceiling of points keeps a script polled much
// faster from taking the memory of the others (200,000 points of 16 bytes are 3.2 MB).
inline constexpr int64_t kTrendMaxSpanMs = 24LL * 3600 * 1000;
inline constexpr size_t kTrendMaxPoints = 200'000;

// The values of one script in time order, in a ring that drops the oldest first: never more
// than `maxPoints` points, and none older than `maxSpanMs` before the newest.
class TrendSeries {
public:
  explicit TrendSeries(size_t maxPoints = kTrendMaxPoints, int64_t maxSpanMs = kTrendMaxSpanMs);

  // A sample older than the newest one (the clock was set back) is kept at the newest time, so
  // that the series stays in time order for the searches that draw it.
  void append(TrendSample sample);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // 0 is the oldest.
  const TrendSample &operator[](size_t index) const {
    return ring_[(head_ + index) % ring_.size()];
  }
  const TrendSample &back() const { return (*this)[size_ - 1]; }
  // The index of the first sample at or after `timeMs`; size() when there is none.
  size_t firstAtOrAfter(int64_t timeMs) const;
  // The index of the sample nearest to `timeMs`, the earlier one on a tie; size() when empty.
  size_t nearest(int64_t timeMs) const;
  // Calls `visit` with each sample from `first` up to `end`, in order; quicker than indexing one
  // by one, as the ring is walked as its two runs of memory.
  template <typename Visit> void forEach(size_t first, size_t end, Visit &&visit) const {
    end = std::min(end, size_);
    if (first >= end)
      return;
    const size_t start = (head_ + first) % ring_.size();
    const size_t count = end - first;
    const size_t firstRun = std::min(count, ring_.size() - start);
    for (size_t i = 0; i < firstRun; ++i)
      visit(ring_[start + i]);
    for (size_t i = 0; i < count - firstRun; ++i)
      visit(ring_[i]);
  }
  // The memory the ring holds, for the window's figures.
  size_t capacity() const { return ring_.size(); }

private:
  void grow();
  void dropFront() {
    head_ = (head_ + 1) % ring_.size();
    --size_;
  }

  size_t maxPoints_;
  int64_t maxSpanMs_;
  std::vector<TrendSample> ring_;
  size_t head_ = 0;
  size_t size_ = 0;
};

} // namespace telvaro
