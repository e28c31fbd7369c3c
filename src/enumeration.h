// Enumerations of every labelling of a pooled sample (every split of two samples, every
// assignment to k samples), counted in blocks of consecutive ranks on any number of threads. A
// block starts from its first labelling, found from its rank, so that its count does not depend
// on which thread counted it; counts are whole numbers, so their sum is exact in any order.
#ifndef SORVANE_ENUMERATION_H
#define SORVANE_ENUMERATION_H

#include "strict_fp_first.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "interrupt.h"
#include "threads.h"

// Ranks per block for labellings of N values: a few milliseconds of steps, and many blocks for
// the threads to share.
inline std::uint64_t RanksPerBlock(int n) {
  const std::uint64_t per = (std::uint64_t{1} << 20) / static_cast<std::uint64_t>(std::max(n, 1));
  return std::min<std::uint64_t>(std::uint64_t{1} << 15, std::max<std::uint64_t>(256, per));
}

// The sum of count_block(first, size) over the blocks of ranks [0, total), `rank_work` units of
// work per rank, on up to `threads` threads, R polled between rounds of blocks.
template <typename CountBlock>
double CountInBlocks(std::uint64_t total, std::uint64_t per_block, double rank_work, int threads,
                     CountBlock count_block) {
  const std::uint64_t blocks = total / per_block + (total % per_block != 0);
  threads = ThreadsFor(threads, static_cast<double>(total) * rank_work, kThreadGrain);
  const double block_work = static_cast<double>(per_block) * rank_work;
  const std::uint64_t per_round =
      static_cast<std::uint64_t>(threads) *
      std::max<std::uint64_t>(1, static_cast<std::uint64_t>(kRoundWork / block_work));
  std::vector<double> counts;
  double count = 0.0;
  for (std::uint64_t first = 0; first < blocks; first += per_round) {
    const std::uint64_t last = std::min(blocks, first + per_round);
    counts.assign(last - first, 0.0);
    ForEachIndex(static_cast<std::int64_t>(last - first), threads, [&](std::int64_t b, int) {
      const std::uint64_t start = (first + b) * per_block;
      counts[b] = count_block(start, std::min(per_block, total - start));
    });
    for (double c : counts) count += c;
    PollInterrupt();
  }
  return count;
}

#endif
