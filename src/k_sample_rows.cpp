// The k-sample test of each row of one matrix whose columns fall into k groups (one variable
// per row, the observations of the groups in its columns): each row's values gathered group by
// group into a buffer reused from row to row, pooled, and tested by the single test's choice
// with the rows' rules; rows that draw random assignments draw them in a second loop, each from
// a stream of its own, as the two-sample rows do.
#include "strict_fp.h"

#include "interrupt.h"
#include "auto_policy.h"
#include "p_value_tail.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_sampler.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// The work of a row beyond its values, in the units of InterruptPoll (gaps), as in the
// two-sample rows.
constexpr double kKRowWork = 64.0;

// The columns of each group, in the order of the columns, from the groups of the columns
// (codes 1..k).
std::vector<std::vector<R_xlen_t>> GroupColumns(const Rcpp::IntegerVector& group, int k) {
  std::vector<std::vector<R_xlen_t>> columns(k);
  for (R_xlen_t j = 0; j < group.size(); ++j) {
    const int g = group[j];
    if (g < 1 || g > k) throw std::invalid_argument("the groups must be codes from 1 to k");
    columns[g - 1].push_back(j);
  }
  return columns;
}

// Row i's values, group by group, into `values`, and each group's count into `sizes`; missing
// values (NA and NaN) left out where `na_rm`.
void GatherGroups(const Rcpp::NumericMatrix& x, R_xlen_t i,
                  const std::vector<std::vector<R_xlen_t>>& columns, bool na_rm,
                  std::vector<double>& values, std::vector<int>& sizes) {
  values.clear();
  sizes.assign(columns.size(), 0);
  const double* const data = x.begin();
  const R_xlen_t rows = x.nrow();
  for (std::size_t g = 0; g < columns.size(); ++g) {
    for (const R_xlen_t j : columns[g]) {
      const double value = data[i + j * rows];
      if (na_rm && std::isnan(value)) continue;
      values.push_back(value);
      ++sizes[g];
    }
  }
}

bool AnyEmpty(const std::vector<int>& sizes) {
  for (const int size : sizes) {
    if (size == 0) return true;
  }
  return false;
}

// What the second loop needs of a row that draws random assignments: its outcome so far.
struct RandomKRow {
  R_xlen_t row;
  TestOutcome outcome;
};

}  // namespace

Rcpp::List KSampleRowsTest(Rcpp::NumericMatrix x, Rcpp::IntegerVector group, int k, bool na_rm,
                           int method, int B, double seed, double first_row) {
  if (group.size() != x.ncol()) {
    throw std::invalid_argument("there must be a group for every column");
  }
  const std::vector<std::vector<R_xlen_t>> columns = GroupColumns(group, k);
  const R_xlen_t rows = x.nrow();
  const AskedMethod asked = static_cast<AskedMethod>(method);
  Rcpp::IntegerMatrix obs(rows, k);
  Rcpp::IntegerVector taken(rows, NA_INTEGER);
  Rcpp::NumericVector statistic(rows, NA_REAL), p_value(rows, NA_REAL), log_p(rows, NA_REAL);
  // written through plain pointers: no call into R inside the loops
  int* const out_obs = obs.begin();
  int* const out_taken = taken.begin();
  double* const out_statistic = statistic.begin();
  double* const out_p = p_value.begin();
  double* const out_log_p = log_p.begin();
  std::vector<double> values;
  values.reserve(x.ncol());
  std::vector<int> sizes;
  std::vector<RandomKRow> random;
  InterruptPoll poll(kInterruptInterval);
  const double row_work = static_cast<double>(x.ncol()) + kKRowWork;
  // every row's choice, the random draws left to the second loop
  for (R_xlen_t i = 0; i < rows; ++i) {
    poll.Add(row_work);
    GatherGroups(x, i, columns, na_rm, values, sizes);
    for (int g = 0; g < k; ++g) out_obs[i + g * rows] = sizes[g];
    if (AnyEmpty(sizes)) continue;
    const PooledSamples pooled =
        SortedPooledSamples(values.data(), static_cast<R_xlen_t>(values.size()), sizes);
    const TestOutcome o = DecideTest(TestDesign(&pooled, 1), asked, B, TestScope::kRow);
    out_statistic[i] = o.sums.statistic * o.sums.scale;
    out_taken[i] = static_cast<int>(o.method);
    if (DrawsPending(o)) {
      random.push_back({i, o});
      continue;
    }
    out_p[i] = ShownP(o.p);
    out_log_p[i] = o.log_p;
  }
  // the default seed, one draw of R's generator, only where some row draws
  if (!random.empty() && std::isnan(seed)) seed = std::floor(UniformFromRScoped() * 4294967296.0);
  // (a seed left NaN, where no row draws, is never read: converting NaN would be undefined)
  const std::uint64_t stream_seed = std::isnan(seed) ? 0 : static_cast<std::uint64_t>(seed);
  const std::uint64_t first_index = static_cast<std::uint64_t>(first_row);
  for (const RandomKRow& r : random) {
    poll.Add(row_work);
    GatherGroups(x, r.row, columns, na_rm, values, sizes);
    const PooledSamples pooled =
        SortedPooledSamples(values.data(), static_cast<R_xlen_t>(values.size()), sizes);
    TestOutcome o = r.outcome;
    // the row's own stream: from the seed and the row's index among all rows of the data
    SplitSampler sampler =
        SamplerForIndex(stream_seed, first_index + static_cast<std::uint64_t>(r.row));
    DrawRandomTest(TestDesign(&pooled, 1), sampler, o);
    out_p[r.row] = ShownP(o.p);
    out_log_p[r.row] = o.log_p;
    out_taken[r.row] = static_cast<int>(o.method);
  }
  return Rcpp::List::create(Rcpp::_["obs"] = obs, Rcpp::_["statistic"] = statistic,
                            Rcpp::_["p_value"] = p_value, Rcpp::_["log_p_value"] = log_p,
                            Rcpp::_["method"] = taken, Rcpp::_["seed"] = seed);
}

#include "strict_fp_end.h"
