// The registry of the test's methods: the methods a user asks for and those a test takes, each
// with its code, the name R gives it and the label of its method string. R reads the registry
// from MethodRegistry() when the package loads, so that the codes live here alone.
#ifndef SORVANE_METHOD_REGISTRY_H
#define SORVANE_METHOD_REGISTRY_H

#include "strict_fp_first.h"
#include <Rcpp.h>

// The methods as a user asks for them; the codes are the positions of their names in the
// registry.
enum class AskedMethod : int { kAuto = 1, kGamma = 2, kExact = 3, kPermutation = 4 };

// The methods as taken; kTooMany where "exact" was asked for a design with too many splits to
// enumerate (R's error), kNone for no test (an empty sample).
enum class TakenMethod : int {
  kNone = 0,
  kGamma = 1,
  kChisqGamma = 2,
  kExact = 3,
  kTail = 4,
  kRandom = 5,
  kTooMany = 6,
  kExchange = 7,
  kPaths = 8
};

// A method taken: its code, its R name and the label of its method string, in which R puts the
// count of the draws (kRandom, kExchange) or of all splits or assignments (the others) and
// their unit (a sprintf() template with two %s, or none).
struct TakenEntry {
  TakenMethod code;
  const char* name;
  const char* label;
};

// The R name of a method taken.
const char* TakenName(TakenMethod method);

// The registry as R reads it: list(asked = the names by code, taken = list(code, name, label)).
Rcpp::List MethodRegistry();

#endif
