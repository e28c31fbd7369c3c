// Exact enumeration of every split or assignment (method_families.h): it costs count times N
// cells, and fits where that is within the enumeration's cells or the splits are at most as many
// as "auto" would draw at random instead.
#include "strict_fp.h"

#include "method_families.h"

#include "auto_limits.h"

double ExactCost(const TestDesign& d) { return d.Count() * d.Pooled(); }

bool ExactFits(const TestDesign& d) {
  return ExactCost(d) <= d.ExactCells() || d.Count() <= AutoLimit(Limit::kExactCountLimit);
}

Tail ExactRun(const TestDesign& d) { return WithLog(d.ExactTailCount() / d.Count()); }

#include "strict_fp_end.h"
