// The table of the limits of "auto" (auto_limits.h) as R reads it.
#include "strict_fp.h"

#include "auto_limits.h"

#include <Rcpp.h>

// Copies the compiled-in limit table row by row into four equally long column vectors and binds
// them into a data frame for R. Measurements gain the tools/results/ prefix here, and
// stringsAsFactors = false keeps the text columns as character vectors.
Rcpp::DataFrame AutoLimits() {
  const R_xlen_t n = static_cast<R_xlen_t>(kAutoLimitCount);
  Rcpp::CharacterVector names(n), reasons(n), measurements(n);
  Rcpp::NumericVector values(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    names[i] = kAutoLimits[i].name;
    values[i] = kAutoLimits[i].value;
    reasons[i] = kAutoLimits[i].reason;
    measurements[i] = std::string("tools/results/") + kAutoLimits[i].measurement;
  }
  return Rcpp::DataFrame::create(Rcpp::_["name"] = names, Rcpp::_["value"] = values,
                                 Rcpp::_["reason"] = reasons,
                                 Rcpp::_["measurement"] = measurements,
                                 Rcpp::_["stringsAsFactors"] = false);
}

#include "strict_fp_end.h"
