// Random draws of splits or assignments (method_families.h): DrawCost() cells a draw, and the
// most that "auto" draws in sequence, fixed by the design's budget of cells.
#include "strict_fp.h"

#include "method_families.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "auto_limits.h"

double DrawsCost(const TestDesign& d, double draws) { return d.DrawCost() * draws; }

bool CheapDraws(const TestDesign& d, int B) {
  return DrawsCost(d, B) <= AutoLimit(Limit::kCheapDrawCells);
}

int SequentialMost(const TestDesign& d, int B) {
  return static_cast<int>(
      std::max(static_cast<double>(B),
               std::min(static_cast<double>(INT_MAX),
                        std::floor(AutoLimit(Limit::kSequentialCells) / d.DrawCost()))));
}

SplitDraws DrawsRun(const TestDesign& d, SplitSampler& sampler, int least, int most, double stop,
                    InterruptPoll& poll) {
  return d.Draw(sampler, least, most, stop, poll);
}

#include "strict_fp_end.h"
