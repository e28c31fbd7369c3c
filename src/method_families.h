// The method families of the test's p-value, each in a unit of its own and each answering two
// questions over a design (test_design.h): what it would cost here (in cells, the units of the
// limits of auto_limits.h), and its estimate within a budget, with its precision or its bounds.
//   exact enumeration       exact_family.cpp     every split or assignment
//   random draws            draws_family.cpp     sequential from the first (Besag and Clifford)
//   exact tail count        tail_count_family.cpp  branch and bound within a budget of nodes
//   estimate over exchanges exchange_family.cpp  importance sampling (two samples)
//   share over paths        path_family.cpp      lattice paths of the splits or assignments
//   fitted laws             fitted_laws.cpp      three-moment gamma, chi-squared + gamma
// The policy of "auto" (auto_policy.cpp) chooses among them.
#ifndef SORVANE_METHOD_FAMILIES_H
#define SORVANE_METHOD_FAMILIES_H

#include "strict_fp_first.h"

#include <array>

#include "interrupt.h"
#include "method_registry.h"
#include "p_value_tail.h"
#include "split_passes.h"
#include "split_sampler.h"
#include "tail_count.h"
#include "test_design.h"

// Exact enumeration: count times N cells; the p-value, exact.
double ExactCost(const TestDesign& d);
bool ExactFits(const TestDesign& d);
Tail ExactRun(const TestDesign& d);

// Random draws: `draws` of them cost DrawCost() cells each. "auto" draws at most
// SequentialMost() (fixed by the design alone, before any is drawn, never below B) and stops
// at the `stop`-th reaching T; the p-value of draws that stopped there is count / draws (a
// relative standard error of about 1 / sqrt(count)), else (1 + count) / (draws + 1), a bound.
double DrawsCost(const TestDesign& d, double draws);
bool CheapDraws(const TestDesign& d, int B);
int SequentialMost(const TestDesign& d, int B);
SplitDraws DrawsRun(const TestDesign& d, SplitSampler& sampler, int least, int most, double stop,
                    InterruptPoll& poll);

// The exact tail count: its budget of states and nodes (quick, to settle the few splits of a far
// tail before a smooth method; the first; the deep one); true with the p-value where it
// finished within it, false where it only bounds the count or (the deep one, beyond
// tail_most_values) does not fit.
enum class CountBudget { kQuick, kFirst, kDeep };
double TailCountCost(const TestDesign& d, CountBudget budget);
bool TailCountFits(const TestDesign& d, CountBudget budget);
bool TailCountRun(const TestDesign& d, CountBudget budget, Tail* out);

// The estimate over exchanges (two samples): its least cost, whether it reaches its least draws
// within its budget, and its estimate with its relative standard error (kNoEstimate: none).
constexpr ExchangeEstimate kNoEstimate{NAN, INFINITY, NAN, NAN};
double ExchangeCost(const TestDesign& d);
bool ExchangeFits(const TestDesign& d);
ExchangeEstimate ExchangeRun(const TestDesign& d, const SplitSampler& sampler);

// The share over paths: grid points times states, a row's grid or the one that reaches T in a
// single test; whether it fits a design whose top gap share is `top_share` (`far_tail`: where
// random draws have put p far out, which allows a heavier gap for k samples); the share,
// resolved or (a row's, where T is beyond its grid) a bound.
double PathCost(const TestDesign& d, TestScope scope);
bool PathsFit(const TestDesign& d, double top_share, TestScope scope, bool far_tail = false);
PathTail PathRun(const TestDesign& d, TestScope scope);

// The fitted laws over the moments `m` of T over splits: their cost is the fourth moment's pass
// (N cells); the chi-squared + gamma law where a chi-squared term fits `fourth`, else the
// three-moment gamma, with its p-value never below the observed split's share.
double FittedLawCost(const TestDesign& d);
bool ConstantSplits(double mean, double variance);
Tail GammaTail(const TestDesign& d, double t, const std::array<double, 3>& m);
TakenMethod FittedLawRun(const TestDesign& d, double t, const std::array<double, 3>& m,
                         double fourth, Tail* out);

#endif
