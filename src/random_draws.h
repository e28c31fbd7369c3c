// Random draws of labellings of a sorted pooled sample (random splits of two samples, random
// assignments to k samples), written once for both and run on any number of threads with the
// same results. The draws fall into blocks fixed by the call's arguments and the pooled sample's
// size alone: block j draws from the sampler jumped j times, each from the identity order, so
// that no block depends on which thread drew it or on the blocks drawn before it. The main thread
// merges the blocks in their order and polls R between rounds of work.
#ifndef SORVANE_RANDOM_DRAWS_H
#define SORVANE_RANDOM_DRAWS_H

#include "strict_fp_first.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <numeric>
#include <type_traits>
#include <vector>

#include "interrupt.h"
#include "split_sampler.h"
#include "threads.h"

// The draws of a block: about this many units of work (a gap or a draw of a position), so that
// a block of a small pooled sample holds many draws and the jumps between streams cost little.
constexpr std::int64_t kBlockWork = std::int64_t{1} << 18;

// A place of the shuffle costs several gaps: a call of the generator and a jump in memory, a
// few nanoseconds while the order of the pooled sample fits in the caches, up to a few hundred
// (300 at 8e7 values) where it does not.
inline double PlaceWork(int n) { return n > (1 << 20) ? 64.0 : 4.0; }

inline std::int64_t DrawsPerBlock(int n) {
  return std::max<std::int64_t>(1, kBlockWork / std::max(n, 1));
}

// The blocks of at most `most` draws: `per_block` draws each (the last one shorter), whatever
// `least`, so that the first B draws of a call are those of any call with more.
struct DrawBlocks {
  std::int64_t least;
  std::int64_t most;
  std::int64_t per_block;
  std::int64_t first_part;  // blocks that hold draws before `least`
  std::int64_t count;       // all blocks
  DrawBlocks(std::int64_t least_, std::int64_t most_, int n)
      : least(least_), most(most_), per_block(DrawsPerBlock(n)) {
    first_part = (least + per_block - 1) / per_block;
    count = (most + per_block - 1) / per_block;
  }
  std::int64_t Start(std::int64_t j) const { return j * per_block; }
  std::int64_t Size(std::int64_t j) const { return std::min(per_block, most - Start(j)); }
};

struct DrawCounts {
  double count;  // draws with a statistic at least the observed one
  double draws;
};

namespace random_draws {

// What a block found: its counts of draws at least the observed one before `least` and from
// it on, and the indices of the first of the latter (as many as the stopping rule may need).
struct BlockTally {
  std::int64_t early = 0;
  std::int64_t late = 0;
  std::vector<std::int64_t> positions;
  bool done = false;
};

struct PendingBlock {
  std::int64_t index;
  SplitSampler sampler;
  BlockTally* tally;
};

// The blocks' tallies merged in the blocks' order, which decides where one walk over them would
// stop. The thread that finishes a block merges what it can, so that the others stop drawing as
// soon as the stop is known, not at the end of the round.
class Merge {
 public:
  Merge(const DrawBlocks& blocks, std::int64_t h) : blocks_(blocks), h_(h) {}
  std::deque<BlockTally>& tallies() { return tallies_; }  // of blocks merged_to_, merged_to_ + 1, ...
  bool decided() const { return decided_.load(std::memory_order_relaxed); }
  const DrawCounts& result() const { return result_; }
  // The draws at least the observed one in the blocks merged so far, and those blocks.
  std::int64_t reached() const { return before_least_ + beyond_; }
  std::int64_t merged() const { return merged_to_; }

  // Marks `tally` done and merges; true once the draws are decided.
  bool Finish(BlockTally& tally) {
    std::lock_guard<std::mutex> lock(mutex_);
    tally.done = true;
    return Run();
  }

  // Merges the done blocks at the front; true once the draws are decided.
  bool Run() {
    if (decided()) return true;
    for (;;) {
      if (merged_to_ >= blocks_.first_part && before_least_ >= h_) {
        return Decide(before_least_, blocks_.least);
      }
      if (tallies_.empty() || !tallies_.front().done) break;
      const BlockTally& tally = tallies_.front();
      before_least_ += tally.early;
      // from the block that holds draw least - 1 on (or the first, where least = 0)
      if (merged_to_ + 1 >= blocks_.first_part) {
        if (before_least_ >= h_) return Decide(before_least_, blocks_.least);
        if (before_least_ + beyond_ + tally.late >= h_) {
          return Decide(h_, tally.positions[h_ - before_least_ - beyond_ - 1] + 1);
        }
        beyond_ += tally.late;
      }
      tallies_.pop_front();
      ++merged_to_;
    }
    if (merged_to_ == blocks_.count) return Decide(before_least_ + beyond_, blocks_.most);
    return false;
  }

 private:
  bool Decide(std::int64_t count, std::int64_t draws) {
    result_ = {static_cast<double>(count), static_cast<double>(draws)};
    decided_.store(true, std::memory_order_relaxed);
    return true;
  }
  const DrawBlocks& blocks_;
  std::int64_t h_;
  std::deque<BlockTally> tallies_;
  std::mutex mutex_;
  std::int64_t merged_to_ = 0;
  std::int64_t before_least_ = 0;  // the count of the first `least` draws, once merged
  std::int64_t beyond_ = 0;        // and of the merged blocks beyond
  std::atomic<bool> decided_{false};
  DrawCounts result_{0.0, 0.0};
};

// A thread's place in its current block, kept from round to round: draw `draw` of the block is
// at `step`, its places 0..drawn - 1 of the shuffle first, then its gaps 1..n - 1.
template <typename Scratch>
struct Slot {
  PendingBlock block{-1, SplitSampler({1, 0, 0, 0}), nullptr};
  std::int64_t size = 0;
  std::int64_t draw = 0;
  std::int64_t step = 0;
  bool ready = false;  // order and scratch made, on the slot's own thread
  std::vector<int> order;
  Scratch scratch;
  Scratch second;  // the second draw of a pair (below), where the labelling draws in pairs
  // keeps the state that a thread changes at every draw off the cache lines of the next slot's:
  // sharing them cost two threads more time than one
  char padding[128];
};

// Pooled samples up to this size draw whole draws in pairs where the labelling can: a second
// scratch of O(N) per thread.
constexpr int kPairedDrawsUpTo = 1 << 20;

// The gaps of two whole draws: side by side where the labelling has AddGapsOfTwo(), else one
// after the other.
template <typename Labelling, typename Scratch>
void AddGapsOfTwo(const Labelling& labelling, Scratch& a, Scratch& b, int n, std::true_type) {
  labelling.AddGapsOfTwo(a, b, 1, n);
}
template <typename Labelling, typename Scratch>
void AddGapsOfTwo(const Labelling& labelling, Scratch& a, Scratch& b, int n, std::false_type) {
  labelling.AddGaps(a, 1, n);
  labelling.AddGaps(b, 1, n);
}

// Counts draw `at`, whose statistic is at least the observed one, in its block's tally.
inline void Record(const DrawBlocks& blocks, std::int64_t keep, std::int64_t at, BlockTally& tally) {
  if (at < blocks.least) {
    ++tally.early;
  } else {
    ++tally.late;
    if (static_cast<std::int64_t>(tally.positions.size()) < keep) tally.positions.push_back(at);
  }
}

// Whether a block has as many draws at least the observed one from `least` on as the stopping
// rule needs: the walk stops at or before its last, so the block draws no more.
inline bool Stopped(std::int64_t keep, const BlockTally& tally) {
  return keep > 0 && tally.late >= keep;
}

// Advances a slot by about `budget` units, taking blocks from `pending` as it finishes them;
// returns the units done.
template <typename Labelling, typename Scratch>
double Advance(const Labelling& labelling, const DrawBlocks& blocks, std::int64_t keep,
               Slot<Scratch>& s, double budget, const std::vector<PendingBlock>& pending,
               std::atomic<std::size_t>& next, Merge& merge) {
  const int n = labelling.Size();
  const int drawn = labelling.Drawn();
  const double place_work = PlaceWork(n);
  const bool pairs = Labelling::kInPairs && n <= kPairedDrawsUpTo;
  double used = 0;
  while (used < budget && !merge.decided()) {
    if (s.block.tally == nullptr) {
      const std::size_t taken = next.fetch_add(1);
      if (taken >= pending.size()) break;
      if (!s.ready) {
        // made by the thread that uses them, in a round's work: O(N) each
        s.order.resize(n);
        s.scratch = labelling.NewScratch();
        if (pairs) s.second = labelling.NewScratch();
        s.ready = true;
        used += n;
      }
      s.block = pending[taken];
      s.size = blocks.Size(s.block.index);
      s.draw = 0;
      s.step = 0;
      std::iota(s.order.begin(), s.order.end(), 0);
      labelling.Begin(s.scratch);
      used += n;
      continue;
    }
    if (s.step == 0) {
      // whole draws while the budget lasts, with none of the bookkeeping of a draw cut short
      const double whole = place_work * drawn + std::max(n - 1, 0);
      const std::int64_t fit = std::min<std::int64_t>(
          s.size - s.draw, static_cast<std::int64_t>((budget - used) / std::max(whole, 1.0)));
      if (fit > 0) {
        SplitSampler sampler = s.block.sampler;  // in a register while it draws
        const std::int64_t start = blocks.Start(s.block.index);
        for (std::int64_t i = 0; i < fit; ++i) {
          ShuffleRange(sampler, s.order, 0, drawn,
                       [&](int place, int position) { labelling.Take(s.scratch, place, position); });
          if (pairs && i + 1 < fit && s.draw + 1 < s.size) {
            // the next draw too, from the same stream in the same order, and the two sums side
            // by side: each is formed as alone, to the bit, while their additions overlap
            ShuffleRange(sampler, s.order, 0, drawn,
                         [&](int place, int position) { labelling.Take(s.second, place, position); });
            AddGapsOfTwo(labelling, s.scratch, s.second, n,
                         std::integral_constant<bool, Labelling::kInPairs>());
            const bool hits[2] = {labelling.Finish(s.scratch, s.order, start + s.draw),
                                  labelling.Finish(s.second, s.order, start + s.draw + 1)};
            labelling.Begin(s.scratch);
            labelling.Begin(s.second);
            ++i;
            for (const bool hit : hits) {
              if (hit) {
                Record(blocks, keep, start + s.draw, *s.block.tally);
                if (Stopped(keep, *s.block.tally)) s.size = s.draw + 1;
              }
              ++s.draw;
              if (s.draw == s.size) break;
            }
            if (s.draw == s.size) break;
            continue;
          }
          labelling.AddGaps(s.scratch, 1, n);
          if (labelling.Finish(s.scratch, s.order, start + s.draw)) {
            Record(blocks, keep, start + s.draw, *s.block.tally);
            if (Stopped(keep, *s.block.tally)) s.size = s.draw + 1;
          }
          labelling.Begin(s.scratch);
          ++s.draw;
          if (s.draw == s.size) break;
        }
        s.block.sampler = sampler;
        used += whole * fit;
        if (s.draw == s.size) {
          merge.Finish(*s.block.tally);
          s.block.tally = nullptr;
        }
        continue;
      }
    }
    const std::int64_t left = static_cast<std::int64_t>(budget - used) + 1;
    if (s.step < drawn) {
      const std::int64_t places = static_cast<std::int64_t>((budget - used) / place_work) + 1;
      const int last = static_cast<int>(std::min<std::int64_t>(drawn, s.step + places));
      SplitSampler sampler = s.block.sampler;  // in a register while it draws
      ShuffleRange(sampler, s.order, static_cast<int>(s.step), last,
                   [&](int i, int position) { labelling.Take(s.scratch, i, position); });
      s.block.sampler = sampler;
      used += place_work * (last - s.step);
      s.step = last;
      if (last < drawn) break;
      continue;
    }
    // the gaps first..last - 1 of this draw
    const int first = static_cast<int>(s.step - drawn) + 1;
    const int last = static_cast<int>(std::min<std::int64_t>(n, first + left));
    if (first < last) {
      labelling.AddGaps(s.scratch, first, last);
      used += last - first;
      s.step += last - first;
    }
    if (last < n) break;
    const std::int64_t at = blocks.Start(s.block.index) + s.draw;
    if (labelling.Finish(s.scratch, s.order, at)) {
      Record(blocks, keep, at, *s.block.tally);
      if (Stopped(keep, *s.block.tally)) s.size = s.draw + 1;
    }
    labelling.Begin(s.scratch);
    s.step = 0;
    if (++s.draw == s.size) {
      merge.Finish(*s.block.tally);
      s.block.tally = nullptr;
    }
  }
  return used;
}

}  // namespace random_draws

// The threads for the draws after the first block of draws that may stop from the first on:
// as many as the draws likely left pay for, at the rate of the first block's (all that are
// left where none reached the observed one), and no more than the blocks they fill: a thread
// draws whole blocks, so one beyond them would only draw what the stop throws away. Draws that
// stop soon stay on one thread (a 14 + 14 test to its 1000th split reaching T took three times
// as long on 7 threads as on one, each beyond the first drawing a block of its own).
inline int ThreadsAfterFirst(int threads, const DrawBlocks& blocks, std::int64_t h,
                             const random_draws::Merge& merge, double per_draw) {
  const std::int64_t drawn = std::min(blocks.most, merge.merged() * blocks.per_block);
  const std::int64_t reached = merge.reached();
  double left = static_cast<double>(blocks.most - drawn);
  if (reached > 0) {
    left = std::min(left, static_cast<double>(h - reached) * drawn / reached);
  }
  threads = ThreadsFor(threads, left * per_draw, kThreadGrain);
  const double filled = std::ceil(left / static_cast<double>(blocks.per_block));
  return static_cast<int>(std::min<double>(threads, filled));
}

// At least `least` and at most `most` draws of `labelling` from the streams of `sampler` (left
// as given), stopping after `least` at the draw that brings the count to `stop`: the draws and
// count of one walk over the blocks in their order, whatever the number of threads. With
// least = most, exactly that many. `poll` is told of the work between rounds.
//
// A Labelling gives Size() (N pooled values, N >= 1), Drawn() (the places of `order` each draw
// shuffles, at most N), NewScratch(), and over a scratch: Begin() before a draw, Take(i,
// position) for each place shuffled, AddGaps(first, last) for the gaps first..last - 1 in
// order, and Finish(order, draw) after the last gap, which says whether the draw's statistic is
// at least the observed one and makes the scratch ready for the next draw. kInPairs says whether
// Finish() ignores `order`, so that two draws can be shuffled before either finishes, with
// AddGapsOfTwo(a, b, first, last) for their gaps side by side.
template <typename Labelling>
DrawCounts RandomDraws(const Labelling& labelling, const SplitSampler& sampler,
                       std::int64_t least, std::int64_t most, double stop, int threads,
                       InterruptPoll& poll) {
  using random_draws::BlockTally;
  using random_draws::PendingBlock;
  using Scratch = decltype(labelling.NewScratch());
  if (most <= 0) return {0.0, 0.0};
  least = std::max<std::int64_t>(0, std::min(least, most));
  const int n = labelling.Size();
  const double per_draw = static_cast<double>(n) + PlaceWork(n) * labelling.Drawn();
  const DrawBlocks blocks(least, most, n);
  // the count that stops the draws after `least`, beyond `most` where none does
  const std::int64_t h = !(stop > 0) ? 0
                         : stop <= static_cast<double>(most) ? static_cast<std::int64_t>(std::ceil(stop))
                                                             : most + 1;
  const std::int64_t keep = std::min(h, blocks.per_block);  // indices kept per block
  const int asked_threads = threads;
  threads = ThreadsFor(threads, static_cast<double>(least > 0 ? least : most) * per_draw,
                       kThreadGrain);
  // each slot holds O(N) of working memory: no more of them than blocks
  threads = static_cast<int>(std::min<std::int64_t>(threads, blocks.count));
  std::vector<random_draws::Slot<Scratch>> slots;
  slots.reserve(threads);
  for (int t = 0; t < threads; ++t) {
    slots.push_back({{-1, sampler, nullptr}, 0, 0, 0, false, {}, Scratch{}, Scratch{}, {}});
  }
  // enough blocks waiting for a round of every slot
  const double block_work = static_cast<double>(blocks.per_block) * per_draw + n;
  const std::size_t wanted =
      static_cast<std::size_t>(threads) * (1 + static_cast<std::size_t>(kRoundWork / block_work));
  random_draws::Merge merge(blocks, h);
  std::deque<BlockTally>& tallies = merge.tallies();
  std::vector<PendingBlock> pending;
  std::atomic<std::size_t> next(0);
  SplitSampler stream = sampler;  // the stream of the block launched last
  std::int64_t launched = 0;
  // draws that may stop from the first on take their first block alone, on this thread: where p
  // is large it holds the stop, after a few hundred draws
  bool first_alone = least == 0 && h > 0;
  // the slots that the rounds use: after a first block alone, as many as the draws left pay for
  std::size_t active = slots.size();
  for (;;) {
    if (merge.Run()) return merge.result();
    // the blocks not yet taken wait on; new ones join them
    pending.erase(pending.begin(), pending.begin() + std::min(pending.size(), next.load()));
    while (pending.size() < (first_alone ? 1 : wanted) && launched < blocks.count) {
      if (launched > 0) stream.Jump();
      tallies.emplace_back();
      pending.push_back({launched, stream, &tallies.back()});
      ++launched;
    }
    next.store(0);
    std::vector<double> used(slots.size(), 0.0);
    if (first_alone) {
      // block 0 to its end or its stop
      used[0] = random_draws::Advance(labelling, blocks, keep, slots[0], block_work + n,
                                     pending, next, merge);
      first_alone = false;
      // (slot 0 finished block 0 or stopped in it: the others hold no block yet)
      if (merge.merged() > 0) {
        threads = std::max(1, ThreadsAfterFirst(asked_threads, blocks, h, merge, per_draw));
        active = std::min(active, static_cast<std::size_t>(threads));
      }
    } else {
      ForEachIndex(static_cast<std::int64_t>(active), threads, [&](std::int64_t s, int) {
        used[s] = random_draws::Advance(labelling, blocks, keep, slots[s], kRoundWork, pending,
                                       next, merge);
      });
    }
    double work = 0;
    for (double u : used) work += u;
    poll.Add(work);
  }
}

#endif
