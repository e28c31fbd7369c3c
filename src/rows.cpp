// The test of each row of two matrices (one variable per row, its values in the columns): each
// row's values gathered into two buffers reused from row to row, so that the working memory is
// that of one row beyond the results, and the row's pooled sample passed to the functions of
// the single test.
#include "strict_fp.h"

#include "interrupt.h"
#include "method_choice.h"
#include "pooled_sample.h"
#include "random_draws.h"
#include "sorvane.h"
#include "split_passes.h"
#include "split_sampler.h"
#include "threads.h"

#include <algorithm>
#include <cfloat>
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
// thread (`row_work` each) run side by side, R polled between the rounds; rows of more work than
// a round run one per round on the main thread, which polls within them.
template <typename Body>
void ForRowsInRounds(R_xlen_t rows, double row_work, int threads, Body body) {
  const R_xlen_t per_thread = std::max<R_xlen_t>(1, static_cast<R_xlen_t>(kRoundWork / row_work));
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

// What the second loop of RowsTest() needs of a row that draws random splits: its outcome so far.
struct RandomRow {
  R_xlen_t row;
  TestOutcome outcome;
};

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
  // written through plain pointers: no call into R inside the loops
  int* const out_obs_x = obs_x.begin();
  int* const out_obs_y = obs_y.begin();
  int* const out_taken = taken.begin();
  double* const out_statistic = statistic.begin();
  double* const out_p = p_value.begin();
  double* const out_log_p = log_p.begin();
  std::vector<double> xs, ys;
  xs.reserve(mx.columns);
  ys.reserve(my.columns);
  std::vector<RandomRow> random;
  InterruptPoll poll(kInterruptInterval);
  // every row's choice, the random draws left to the second loop
  for (R_xlen_t i = 0; i < rows; ++i) {
    poll.Add(static_cast<double>(mx.columns + my.columns) + kRowWork);
    const PooledSample pooled = PooledRow(mx, my, i, na_rm, xs, ys);
    out_obs_x[i] = pooled.p;
    out_obs_y[i] = pooled.q;
    if (pooled.p == 0 || pooled.q == 0) continue;
    const TestOutcome o = DecideTest(TestDesign{&pooled, nullptr}, asked, B, TestScope::kRow);
    out_statistic[i] = o.sums.statistic * o.sums.scale;
    out_taken[i] = static_cast<int>(o.method);
    if (DrawsPending(o)) {
      random.push_back({i, o});
      continue;
    }
    out_p[i] = o.p > DBL_MIN || std::isnan(o.p) ? o.p : DBL_MIN;
    out_log_p[i] = o.log_p;
  }
  // the default seed, one draw of R's generator, only where some row draws random splits
  if (!random.empty() && std::isnan(seed)) seed = std::floor(UniformFromRScoped() * 4294967296.0);
  // (a seed left NaN, where no row draws, is never read: converting NaN would be undefined)
  const std::uint64_t stream_seed = std::isnan(seed) ? 0 : static_cast<std::uint64_t>(seed);
  const std::uint64_t first_index = static_cast<std::uint64_t>(first_row);
  for (const RandomRow& r : random) {
    poll.Add(static_cast<double>(mx.columns + my.columns) + kRowWork);
    const PooledSample pooled = PooledRow(mx, my, r.row, na_rm, xs, ys);
    TestOutcome o = r.outcome;
    // the row's own stream: from the seed and the row's index among all rows of the data
    SplitSampler sampler =
        SamplerForIndex(stream_seed, first_index + static_cast<std::uint64_t>(r.row));
    DrawRandomTest(TestDesign{&pooled, nullptr}, sampler, o);
    out_p[r.row] = o.p > DBL_MIN ? o.p : DBL_MIN;
    out_log_p[r.row] = o.log_p;
    out_taken[r.row] = static_cast<int>(o.method);
  }
  return Rcpp::List::create(Rcpp::_["obs_x"] = obs_x, Rcpp::_["obs_y"] = obs_y,
                            Rcpp::_["statistic"] = statistic, Rcpp::_["p_value"] = p_value,
                            Rcpp::_["log_p_value"] = log_p, Rcpp::_["method"] = taken,
                            Rcpp::_["seed"] = seed);
}

#include "strict_fp_end.h"
