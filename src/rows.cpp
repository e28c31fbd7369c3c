// The test of each row of two matrices (one variable per row, its values in the columns): each
// row's values gathered into buffers reused from row to row (one pair per thread), so that the
// working memory is that of a row per thread beyond the results, and the row's pooled sample
// passed to the functions of the single test. Rows are chosen and drawn on every thread, each
// from its own stream, so that the results are the same for any thread count and any chunking.
#include "strict_fp.h"

#include "interrupt.h"
#include "auto_policy.h"
#include "p_value_tail.h"
#include "pooled_sample.h"
#include "random_draws.h"
#include "sorvane.h"
#include "split_passes.h"
#include "split_sampler.h"
#include "threads.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// A column-major matrix as its data and shape, read without calls into R.
struct RowMatrix {
  const double* data;
  R_xlen_t rows;
  R_xlen_t columns;
};

RowMatrix AsRows(const Rcpp::NumericMatrix& m) { return {m.begin(), m.nrow(), m.ncol()}; }

// Rows of y are read at the indices of the rows of x.
void CheckSameRows(const RowMatrix& x, const RowMatrix& y) {
  if (x.rows != y.rows) throw std::invalid_argument("x and y must have the same number of rows");
}

// The values of row i in the order of the columns, the missing ones (NA and NaN) left out where
// `na_rm`.
void GatherRow(const RowMatrix& m, R_xlen_t i, bool na_rm, std::vector<double>& values) {
  values.clear();
  for (R_xlen_t j = 0; j < m.columns; ++j) {
    const double value = m.data[i + j * m.rows];
    if (!na_rm || !std::isnan(value)) values.push_back(value);
  }
}

// Row i's values gathered into xs and ys, the buffers reused from row to row, and pooled.
PooledSample PooledRow(const RowMatrix& mx, const RowMatrix& my, R_xlen_t i, bool na_rm,
                       std::vector<double>& xs, std::vector<double>& ys) {
  GatherRow(mx, i, na_rm, xs);
  GatherRow(my, i, na_rm, ys);
  return SortedPooledSample(xs.data(), static_cast<int>(xs.size()), ys.data(),
                            static_cast<int>(ys.size()));
}

// The work of a row beyond its values, in the units of InterruptPoll (gaps): the sort's and the
// pass's fixed costs.
constexpr double kRowWork = 64.0;

// The buffers of one thread's rows, reused from row to row.
struct RowBuffers {
  std::vector<double> xs;
  std::vector<double> ys;
};

// body(i, buffers) for the rows i in [0, rows), in rounds of about kRoundWork of work per
// thread (`row_work` each; at least `least` rows) run side by side, R polled between the rounds;
// rows of more work than a round run one per round on the main thread, which polls within them.
template <typename Body>
void ForRowsInRounds(R_xlen_t rows, double row_work, int threads, Body body, R_xlen_t least = 1) {
  const R_xlen_t per_thread =
      std::max<R_xlen_t>(least, static_cast<R_xlen_t>(kRoundWork / row_work));
  threads = row_work > kRoundWork
                ? 1
                : ThreadsFor(threads, static_cast<double>(rows) * row_work, kThreadGrain);
  const R_xlen_t per_round = per_thread * threads;
  std::vector<RowBuffers> buffers(threads);
  for (R_xlen_t first = 0; first < rows; first += per_round) {
    const R_xlen_t last = std::min(rows, first + per_round);
    ForEachIndex(last - first, threads, [&](std::int64_t r, int thread) {
      body(first + static_cast<R_xlen_t>(r), buffers[thread]);
    });
    PollInterrupt();
  }
}

// RandomSplitCountOf() of row i, from the row's own stream: from the seed and the row's index
// among all rows of the data.
double RowRandomSplitCount(const RowMatrix& mx, const RowMatrix& my, R_xlen_t i, bool na_rm,
                           int B, std::uint64_t seed, std::uint64_t first_index,
                           RowBuffers& buffers, InterruptPoll& poll, int threads) {
  GatherRow(mx, i, na_rm, buffers.xs);
  GatherRow(my, i, na_rm, buffers.ys);
  SplitSampler sampler = SamplerForIndex(seed, first_index + static_cast<std::uint64_t>(i));
  return RandomSplitCountOf(
      SortedPooledSample(buffers.xs.data(), static_cast<int>(buffers.xs.size()),
                         buffers.ys.data(), static_cast<int>(buffers.ys.size())),
      sampler, B, poll, threads);
}

}  // namespace

Rcpp::List RowsPooledSums(Rcpp::NumericMatrix x, Rcpp::NumericMatrix y, bool na_rm,
                          bool fourth) {
  const RowMatrix mx = AsRows(x);
  const RowMatrix my = AsRows(y);
  CheckSameRows(mx, my);
  const R_xlen_t rows = mx.rows;
  Rcpp::IntegerVector obs_x(rows), obs_y(rows);
  Rcpp::NumericVector statistic(rows, NA_REAL), scale(rows, NA_REAL), top_share(rows, NA_REAL),
      mean(rows, NA_REAL), variance(rows, NA_REAL), third(rows, NA_REAL),
      fourth_moment(fourth ? rows : 0, NA_REAL);
  // written through plain pointers: no call into R inside the loop
  int* const out_obs_x = obs_x.begin();
  int* const out_obs_y = obs_y.begin();
  double* const out[] = {statistic.begin(), scale.begin(), top_share.begin(), mean.begin(),
                         variance.begin(), third.begin(), fourth_moment.begin()};
  const double row_work = static_cast<double>(mx.columns + my.columns) + kRowWork;
  ForRowsInRounds(rows, row_work, PassThreads(), [&](R_xlen_t i, RowBuffers& buffers) {
    std::vector<double>& xs = buffers.xs;
    std::vector<double>& ys = buffers.ys;
    GatherRow(mx, i, na_rm, xs);
    GatherRow(my, i, na_rm, ys);
    const int p = static_cast<int>(xs.size());
    const int q = static_cast<int>(ys.size());
    out_obs_x[i] = p;
    out_obs_y[i] = q;
    if (p == 0 || q == 0) return;
    const PooledSample pooled = SortedPooledSample(xs.data(), p, ys.data(), q);
    const SplitSums s = PooledSampleSums(pooled);
    out[0][i] = s.statistic;
    out[1][i] = s.scale;
    out[2][i] = s.top_share;
    out[3][i] = s.permutation[0];
    out[4][i] = s.permutation[1];
    out[5][i] = s.permutation[2];
    if (fourth) out[6][i] = PooledFourthMoment(pooled);
  });
  return Rcpp::List::create(
      Rcpp::_["obs_x"] = obs_x, Rcpp::_["obs_y"] = obs_y, Rcpp::_["statistic"] = statistic,
      Rcpp::_["scale"] = scale, Rcpp::_["top_share"] = top_share, Rcpp::_["mean"] = mean,
      Rcpp::_["variance"] = variance, Rcpp::_["third"] = third, Rcpp::_["fourth"] = fourth_moment);
}

Rcpp::NumericVector RowsRandomSplitCounts(Rcpp::NumericMatrix x, Rcpp::NumericMatrix y,
                                          bool na_rm, Rcpp::IntegerVector which, int B,
                                          double seed, double first_row) {
  const RowMatrix mx = AsRows(x);
  const RowMatrix my = AsRows(y);
  CheckSameRows(mx, my);
  const R_xlen_t count = which.size();
  Rcpp::NumericVector counts(count, NA_REAL);
  double* const out = counts.begin();
  const int* const at = which.begin();
  const std::uint64_t stream_seed = static_cast<std::uint64_t>(seed);
  const std::uint64_t first_index = static_cast<std::uint64_t>(first_row);
  const int threads = PassThreads();
  const double columns = static_cast<double>(mx.columns + my.columns);
  // a split costs a unit per gap and PlaceWork() per place of the smaller sample
  const double row_work =
      columns + kRowWork + static_cast<double>(B) * (1 + PlaceWork(static_cast<int>(columns)) / 2) * columns;
  // a row of more work than a round draws its splits on all threads, one row after another;
  // the others run side by side, each drawing on its own thread
  const bool row_by_row = row_work > kRoundWork;
  ForRowsInRounds(row_by_row ? 0 : count, row_work, threads, [&](R_xlen_t r, RowBuffers& buffers) {
    const R_xlen_t i = at[r] - 1;
    if (i < 0 || i >= mx.rows) return;
    InterruptPoll row_poll(kInterruptInterval);
    out[r] = RowRandomSplitCount(mx, my, i, na_rm, B, stream_seed, first_index, buffers, row_poll, 1);
  });
  if (row_by_row) {
    RowBuffers buffers;
    InterruptPoll poll(kInterruptInterval);
    for (R_xlen_t r = 0; r < count; ++r) {
      const R_xlen_t i = at[r] - 1;
      if (i < 0 || i >= mx.rows) continue;
      poll.Add(columns + kRowWork);
      out[r] = RowRandomSplitCount(mx, my, i, na_rm, B, stream_seed, first_index, buffers, poll, threads);
    }
  }
  return counts;
}

namespace {

// Where RowsTest() writes each row's results: plain pointers, no call into R inside the loops.
struct RowsOut {
  int* obs_x;
  int* obs_y;
  int* taken;
  double* statistic;
  double* p;
  double* log_p;
};

void WriteP(const RowsOut& out, R_xlen_t i, const TestOutcome& o) {
  out.p[i] = ShownP(o.p);
  out.log_p[i] = o.log_p;
  out.taken[i] = static_cast<int>(o.method);
}

// The count of splits of each pair of sample sizes that the rows have and its log, formed on the
// main thread (R's choose() checks the stack of the thread that calls it), read by any.
class SplitCounts {
 public:
  SplitCounts(const RowMatrix& mx, const RowMatrix& my, bool na_rm) {
    if (!na_rm) {
      Add(static_cast<int>(mx.columns), static_cast<int>(my.columns));
      return;
    }
    for (R_xlen_t i = 0; i < mx.rows; ++i) Add(Present(mx, i), Present(my, i));
  }
  // The design of a row's pooled sample, its draws on `threads` threads.
  TestDesign Design(const PooledSample& pooled, int threads) const {
    const std::array<double, 2>& c = counts_.at({pooled.p, pooled.q});
    return TestDesign(&pooled, threads, c[0], c[1]);
  }

 private:
  static int Present(const RowMatrix& m, R_xlen_t i) {
    int present = 0;
    for (R_xlen_t j = 0; j < m.columns; ++j) present += !std::isnan(m.data[i + j * m.rows]);
    return present;
  }
  void Add(int p, int q) {
    if (counts_.count({p, q})) return;
    const double n = static_cast<double>(p) + q;
    counts_[{p, q}] = {R::choose(n, p), R::lchoose(n, p)};
  }
  std::map<std::pair<int, int>, std::array<double, 2>> counts_;
};

// The least rows of draws a round gives each thread.
constexpr R_xlen_t kRowsPerThreadOfDraws = 8;

// The work of a row's choice beyond its values, in the units of InterruptPoll: the fitted law's
// fourth moment, the share over paths and the tail count within its budget may follow the pass.
constexpr double kRowChoiceWork = 16.0;

}  // namespace

Rcpp::List RowsTest(Rcpp::NumericMatrix x, Rcpp::NumericMatrix y, bool na_rm, int method, int B,
                    double seed, double first_row) {
  const RowMatrix mx = AsRows(x);
  const RowMatrix my = AsRows(y);
  CheckSameRows(mx, my);
  const R_xlen_t rows = mx.rows;
  const AskedMethod asked = static_cast<AskedMethod>(method);
  Rcpp::IntegerVector obs_x(rows), obs_y(rows), taken(rows, NA_INTEGER);
  Rcpp::NumericVector statistic(rows, NA_REAL), p_value(rows, NA_REAL), log_p(rows, NA_REAL);
  const RowsOut out{obs_x.begin(), obs_y.begin(), taken.begin(),
                    statistic.begin(), p_value.begin(), log_p.begin()};
  const int threads = PassThreads();
  const double columns = static_cast<double>(mx.columns + my.columns);
  // every row's choice on every thread, each row's own; the random draws left to the second loop
  std::vector<TestOutcome> outcomes(rows);
  std::vector<char> pending(rows, 0);
  const SplitCounts counts(mx, my, na_rm);
  ForRowsInRounds(rows, (columns + kRowWork) * kRowChoiceWork, threads,
                  [&](R_xlen_t i, RowBuffers& buffers) {
    const PooledSample pooled = PooledRow(mx, my, i, na_rm, buffers.xs, buffers.ys);
    out.obs_x[i] = pooled.p;
    out.obs_y[i] = pooled.q;
    if (pooled.p == 0 || pooled.q == 0) return;
    const TestOutcome o = DecideTest(counts.Design(pooled, 1), asked, B, TestScope::kRow);
    out.statistic[i] = o.sums.statistic * o.sums.scale;
    out.taken[i] = static_cast<int>(o.method);
    if (DrawsPending(o)) {
      outcomes[i] = o;
      pending[i] = 1;
      return;
    }
    out.p[i] = ShownP(o.p);
    out.log_p[i] = o.log_p;
  });
  std::vector<R_xlen_t> drawing;
  for (R_xlen_t i = 0; i < rows; ++i) {
    if (pending[i]) drawing.push_back(i);
  }
  // the default seed, one draw of R's generator, only where some row draws random splits
  if (!drawing.empty() && std::isnan(seed)) {
    seed = std::floor(UniformFromRScoped() * 4294967296.0);
  }
  // (a seed left NaN, where no row draws, is never read: converting NaN would be undefined)
  const std::uint64_t stream_seed = std::isnan(seed) ? 0 : static_cast<std::uint64_t>(seed);
  const std::uint64_t first_index = static_cast<std::uint64_t>(first_row);
  // a row draws at least B splits of a unit per gap and PlaceWork() per place of the smaller
  // sample; rows of more work than a round draw on all threads, one row after another
  const double draw_work =
      columns + kRowWork +
      static_cast<double>(B) * (1 + PlaceWork(static_cast<int>(columns)) / 2) * columns;
  const bool row_by_row = draw_work > kRoundWork;
  const auto draw_row = [&](R_xlen_t i, RowBuffers& buffers, int row_threads) {
    const PooledSample pooled = PooledRow(mx, my, i, na_rm, buffers.xs, buffers.ys);
    TestOutcome& o = outcomes[i];
    // the row's own stream: from the seed and the row's index among all rows of the data
    SplitSampler sampler =
        SamplerForIndex(stream_seed, first_index + static_cast<std::uint64_t>(i));
    DrawRandomTest(counts.Design(pooled, row_threads), sampler, o);
    WriteP(out, i, o);
  };
  const R_xlen_t count = static_cast<R_xlen_t>(drawing.size());
  // rows of draws differ in their work by factors of a hundred (the estimate over exchanges
  // against draws that stop at once): a round holds several a thread, which the threads take one
  // at a time, so that it waits less for its slowest row
  ForRowsInRounds(
      row_by_row ? 0 : count, draw_work, threads,
      [&](R_xlen_t r, RowBuffers& buffers) { draw_row(drawing[r], buffers, 1); },
      kRowsPerThreadOfDraws);
  if (row_by_row) {
    RowBuffers buffers;
    for (const R_xlen_t i : drawing) {
      draw_row(i, buffers, threads);
      PollInterrupt();
    }
  }
  return Rcpp::List::create(Rcpp::_["obs_x"] = obs_x, Rcpp::_["obs_y"] = obs_y,
                            Rcpp::_["statistic"] = statistic, Rcpp::_["p_value"] = p_value,
                            Rcpp::_["log_p_value"] = log_p, Rcpp::_["method"] = taken,
                            Rcpp::_["seed"] = seed);
}

#include "strict_fp_end.h"
