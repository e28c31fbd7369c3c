// The package's one sort of doubles: the key whose unsigned order is the order of the doubles,
// the work vector that is not zero-filled before it is written, and a radix sort of keys, or of
// items that carry a key, polled for interrupts. The pooled samples (pooled_sample.cpp) and the
// moments' counts at the grid points (grid.cpp) sort with it.
#ifndef SORVANE_RADIX_SORT_H
#define SORVANE_RADIX_SORT_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "interrupt.h"

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// A key whose unsigned order is the order of the doubles: negative values have all their bits
// flipped, the others only the sign bit. Every double has one, NaN included (after +Inf when
// its sign bit is clear, before -Inf when it is set), and -0 comes before +0.
inline std::uint64_t OrderKey(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & kSignBit) ? ~bits : (bits | kSignBit);
}

// The double of a key.
inline double FromOrderKey(std::uint64_t key) {
  const std::uint64_t bits = (key & kSignBit) ? (key & ~kSignBit) : ~key;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// An allocator that leaves new elements uninitialised, so that a work vector of a billion keys
// is not zero-filled in one long unpolled pass before it is written.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using WorkVector = std::vector<T, UninitialisedAllocator<T>>;

namespace radix_sort {

// Digits of 8 bits: the 256 buckets of a scatter pass stay in cache, which with the passes
// below made the moments' counts at 10^7 normal values about 20 % quicker than digits of 11 bits
// in six passes (tools/results/radix-sort.md).
constexpr int kDigitBits = 8;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
using Counts = std::array<std::size_t, kBuckets>;
// Below this many items a comparison sort is quicker than clearing the radix counts.
constexpr std::size_t kRadixFrom = 1024;
// The scatter passes sort by this many of the keys' most significant varying digits; the lower
// ones are sorted only within runs of keys equal in all of those, which for unclustered data are
// single keys or pairs (40 bits of 64 for normal data): three passes fewer, a third of the sort.
constexpr int kKeptDigits = 5;
// Runs up to this long are sorted by comparison, longer ones by passes over their own digits.
constexpr std::size_t kShortRun = 32;

inline std::size_t DigitOf(std::uint64_t key, int d) {
  return static_cast<std::size_t>((key >> (d * kDigitBits)) & (kBuckets - 1));
}

// A comparison sort by key, stable where items with equal keys can differ (plain keys cannot).
template <typename Item, typename KeyOf>
void SortByComparison(Item* first, Item* last, KeyOf key_of) {
  if (std::is_same<Item, std::uint64_t>::value) {
    std::sort(first, last, [&](const Item& a, const Item& b) { return key_of(a) < key_of(b); });
  } else {
    std::stable_sort(first, last,
                     [&](const Item& a, const Item& b) { return key_of(a) < key_of(b); });
  }
}

// One stable scatter pass of items[0, n) into `to` by digit d, with the digit's counts.
template <typename Item, typename KeyOf>
void ScatterPass(const Item* from, Item* to, std::size_t n, int d, Counts& count, KeyOf key_of) {
  std::size_t start = 0;
  for (std::size_t& c : count) {
    const std::size_t here = c;
    c = start;
    start += here;
  }
  // the passes poll in chunks: one pass over 10^8 keys takes about a second
  InChunks(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t k = begin; k < end; ++k) to[count[DigitOf(key_of(from[k]), d)]++] = from[k];
    return true;
  });
}

// The counts of the given digits of the keys of items[0, n), in one pass.
template <typename Item, typename KeyOf>
std::vector<Counts> DigitCounts(const Item* items, std::size_t n, const std::vector<int>& digits,
                                KeyOf key_of) {
  const std::size_t m = digits.size();
  std::vector<Counts> counts(m);
  for (Counts& digit : counts) digit.fill(0);
  InChunks(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t k = begin; k < end; ++k) {
      const std::uint64_t key = key_of(items[k]);
      for (std::size_t i = 0; i < m; ++i) ++counts[i][DigitOf(key, digits[i])];
    }
    return true;
  });
  return counts;
}

// The bits in which the keys of items[0, n) differ from the first.
template <typename Item, typename KeyOf>
std::uint64_t DifferingBits(const Item* items, std::size_t n, KeyOf key_of) {
  const std::uint64_t first = key_of(items[0]);
  std::uint64_t differ = 0;
  InChunks(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t k = begin; k < end; ++k) differ |= key_of(items[k]) ^ first;
    return true;
  });
  return differ;
}

// Sorts a run of items whose keys agree above the digits `low` (ascending) by those of them in
// which they differ (the set bits of `differ`), through `scratch` of the run's length.
template <typename Item, typename KeyOf>
void SortRun(Item* run, Item* scratch, std::size_t n, const std::vector<int>& low,
             std::uint64_t differ, KeyOf key_of) {
  if (n <= kShortRun) {
    SortByComparison(run, run + n, key_of);
    return;
  }
  std::vector<int> digits;
  for (const int d : low) {
    if (DigitOf(differ, d) != 0) digits.push_back(d);
  }
  std::vector<Counts> counts = DigitCounts(run, n, digits, key_of);
  Item* from = run;
  Item* to = scratch;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    ScatterPass(from, to, n, digits[i], counts[i], key_of);
    std::swap(from, to);
  }
  if (from != run) std::copy(from, from + n, run);
}

}  // namespace radix_sort

// Sorts the items by key_of(item), a 64-bit key, stably: least significant digit first, over
// the digits in which the keys differ (found in one quick pass, before any is counted), the
// lowest of them left to the runs of keys equal in the others.
template <typename Item, typename KeyOf>
void RadixSort(WorkVector<Item>& items, KeyOf key_of) {
  using namespace radix_sort;
  const std::size_t n = items.size();
  if (n < kRadixFrom) {
    SortByComparison(items.data(), items.data() + n, key_of);
    return;
  }
  const std::uint64_t differ = DifferingBits(items.data(), n, key_of);
  std::vector<int> varying;
  for (int d = 0; d < kDigits; ++d) {
    if (DigitOf(differ, d) != 0) varying.push_back(d);
  }
  const std::size_t low_count =
      varying.size() > static_cast<std::size_t>(kKeptDigits) ? varying.size() - kKeptDigits : 0;
  const std::vector<int> low(varying.begin(), varying.begin() + low_count);
  const std::vector<int> kept(varying.begin() + low_count, varying.end());
  std::vector<Counts> counts = DigitCounts(items.data(), n, kept, key_of);
  WorkVector<Item> buffer(n);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ScatterPass(items.data(), buffer.data(), n, kept[i], counts[i], key_of);
    items.swap(buffer);
  }
  if (low_count == 0) return;
  // the items are in order of their kept digits: each run of keys equal in them is sorted by
  // the digits below in which its keys differ, found as the run is found
  const int shift = kept.front() * kDigitBits;
  InterruptPoll poll(kInterruptInterval);
  for (std::size_t first = 0; first < n;) {
    const std::uint64_t first_key = key_of(items[first]);
    std::uint64_t run_differ = 0;
    std::size_t last = first + 1;
    for (; last < n; ++last) {
      const std::uint64_t key = key_of(items[last]);
      if (key >> shift != first_key >> shift) break;
      run_differ |= key ^ first_key;
    }
    if (run_differ != 0) {
      SortRun(items.data() + first, buffer.data(), last - first, low, run_differ, key_of);
    }
    poll.Add(static_cast<double>(last - first));
    first = last;
  }
}

// Sorts plain keys.
inline void RadixSort(WorkVector<std::uint64_t>& keys) {
  RadixSort(keys, [](std::uint64_t key) { return key; });
}

#endif
