// The registry of the test's methods (method_registry.h): one table of the methods asked for and
// one of the methods taken, and the routine that gives them to R.
#include "strict_fp.h"

#include "method_registry.h"

#include <Rcpp.h>

#include <cstddef>
#include <iterator>

namespace {

constexpr const char* kAskedNames[] = {"auto", "gamma", "exact", "permutation"};

// In the order of the codes from 1 on; the labels are those of R's method strings.
constexpr TakenEntry kTaken[] = {
    {TakenMethod::kGamma, "gamma", "three-moment gamma approximation"},
    {TakenMethod::kChisqGamma, "chisq-gamma",
     "gamma approximation with a chi-squared term, four moments"},
    {TakenMethod::kExact, "exact", "exact, over all %s %s"},
    {TakenMethod::kTail, "tail", "exact tail count over all %s %s"},
    {TakenMethod::kRandom, "permutation", "%s random %s"},
    {TakenMethod::kTooMany, "too many", ""},
    {TakenMethod::kExchange, "importance", "importance sampling over %s %s"},
    {TakenMethod::kPaths, "paths", "share over the lattice paths of all %s %s"},
};

constexpr std::size_t kTakenCount = sizeof(kTaken) / sizeof(kTaken[0]);

constexpr bool TakenInOrder() {
  for (std::size_t i = 0; i < kTakenCount; ++i) {
    if (static_cast<std::size_t>(kTaken[i].code) != i + 1) return false;
  }
  return true;
}
static_assert(TakenInOrder(), "the methods taken are listed in the order of their codes");

}  // namespace

const char* TakenName(TakenMethod method) {
  const int code = static_cast<int>(method);
  return code >= 1 && code <= static_cast<int>(kTakenCount) ? kTaken[code - 1].name : "";
}

Rcpp::List MethodRegistry() {
  const R_xlen_t n = static_cast<R_xlen_t>(kTakenCount);
  Rcpp::IntegerVector codes(n);
  Rcpp::CharacterVector names(n), labels(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    codes[i] = static_cast<int>(kTaken[i].code);
    names[i] = kTaken[i].name;
    labels[i] = kTaken[i].label;
  }
  Rcpp::CharacterVector asked(std::begin(kAskedNames), std::end(kAskedNames));
  return Rcpp::List::create(
      Rcpp::_["asked"] = asked,
      Rcpp::_["taken"] = Rcpp::List::create(Rcpp::_["code"] = codes, Rcpp::_["name"] = names,
                                            Rcpp::_["label"] = labels));
}

#include "strict_fp_end.h"
