"""Derives the kernels of the null moments of the two-sample statistic and prints them as R (or,
with --cpp, as the C++ header that the compiled pooled pass includes).

T = sum_k d_k Y_k over the gaps d_k of the sorted pooled sample (N = p + q values). Under random
splits Y_k = (N / pq) X_k^2 with X_k = a_k - p k / N, the counts of x in the blocks between gaps
being multivariate hypergeometric; under resampling Y_k = (pq / N) (A_k / p - B_k / q)^2, with
A and B the multinomial counts of two samples drawn from the pooled distribution. For gaps at
u = k / N <= v = l / N <= w = m / N the joint central moments
  C2(u, v) = Cov(Y_k, Y_l),  C3(u, v, w) = E[(Y_k - EY_k)(Y_l - EY_l)(Y_m - EY_m)]
of the gap terms Y_k are polynomials of degree 2 in each of u, v, w. They are written in the
tensor Bernstein basis f_i(x) = x^i (1 - x)^(2 - i) (binomial factors folded into the
coefficients): every basis function is a product of positive factors of each point, so the sums
keep full accuracy at both ends of the pooled sample, and the factorisation over points makes
the moments linear-time prefix sums.

For k samples of sizes n_1..n_k, T_k = sum_k d_k Y_k with Y_k = sum_i Z_ik^2 / n_i, where
Z_ik = c_ik - n_i k / N and c_ik counts the values of sample i among the first k pooled values.
Under random assignments of the pooled values to samples of these sizes, the joint factorial
moments of the counts of sample i in block b are
  E prod (c_bi)^(r_bi) = prod_b (N_b)^(r_b.) prod_i (n_i)^(r_.i) / N^(r..),
and summing E[prod Y] over the samples that a product involves (one, two or three distinct
ones) leaves power sums of the sizes. The kernels depend on N, k, sum 1/n_i and sum 1/n_i^2
only; they are written in S1 = sum_i d_i and S2 = sum_i d_i^2, d_i = N / n_i - k, which vanish
for equal sizes and are sums of positive terms, so that nothing cancels when the samples are
nearly balanced. Only the compiled pass uses them (--cpp).

Usage: python3 tools/derive-null-kernels.py > R/null_kernels.R  (needs sympy)
       python3 tools/derive-null-kernels.py --cpp > src/null_kernels.h
`make kernels` runs both with the sympy that tools/kernels-requirements.txt pins.
"""
import itertools
import re
import sys
from functools import reduce
import sympy as sp
from sympy.printing.rcode import rcode
from sympy.printing.cxx import cxxcode

CPP = '--cpp' in sys.argv[1:]

p, q, N = sp.symbols('p q N', positive=True)
u, v, w = sp.symbols('u v w')
points = [u, v, w]


def falling(x, j):
    return reduce(lambda a, b: a * b, [x - i for i in range(j)], sp.Integer(1))


def expectation(f, counts, factorial_moment):
    """E f(counts), from the factorial moments E prod counts_i^(j_i) (b^s = sum S(s, j) b^(j))."""
    total = 0
    for powers, coef in sp.Poly(sp.expand(f), *counts).terms():
        stirling = [[(sp.functions.combinatorial.numbers.stirling(s, j), j) for j in range(s + 1)]
                    for s in powers]
        for combo in itertools.product(*stirling):
            weight = reduce(lambda a, b: a * b, [c for c, _ in combo], coef)
            if weight != 0:
                total += weight * factorial_moment([j for _, j in combo])
    return sp.expand(total)


def blocks(order):
    ends = points[:order]
    return [ends[0]] + [ends[i] - ends[i - 1] for i in range(1, order)] + [1 - ends[-1]]


def permutation_moment(order):
    """E prod_i X_i^2 for the first `order` points, X_i = a_i - p u_i."""
    shares = blocks(order)
    b = sp.symbols('b0:%d' % (order + 1))
    def factorial_moment(js):
        value = falling(p, sum(js)) / falling(N, sum(js))
        for share, j in zip(shares, js):
            value *= falling(share * N, j)
        return value
    xs = [sum(b[:i + 1]) - p * points[i] for i in range(order)]
    return expectation(reduce(lambda a, c: a * c ** 2, xs, 1), b, factorial_moment)


def resampling_moment(order):
    """E prod_i D_i^2, D_i = A_i / p - B_i / q, A and B independent multinomial counts."""
    shares = blocks(order)
    a = sp.symbols('a0:%d' % (order + 1))
    b = sp.symbols('c0:%d' % (order + 1))
    def multinomial(size):
        def factorial_moment(js):
            return falling(size, sum(js)) * reduce(lambda s, t: s * t, [sh ** j for sh, j in zip(shares, js)], 1)
        return factorial_moment
    ds = [sum(a[:i + 1]) / p - sum(b[:i + 1]) / q for i in range(order)]
    f = reduce(lambda s, d: s * d ** 2, ds, 1)
    return expectation(expectation(f, a, multinomial(p)), b, multinomial(q))


def assignment_patterns(order):
    """The ways `order` gap terms can involve samples: labels in order of first appearance."""
    out = []
    for labels in itertools.product(range(order), repeat=order):
        firsts = [g for i, g in enumerate(labels) if g not in labels[:i]]
        if firsts == list(range(len(firsts))):
            out.append(labels)
    return out


POWER = {e: sp.Symbol('P%d' % e) if e >= 0 else sp.Symbol('Pm%d' % -e) for e in range(-6, 10)}
POWER[1] = N


def distinct_sum(exps):
    """sum over ordered tuples of distinct samples of prod n_gi^exps[i], in power sums of sizes."""
    P = POWER
    if len(exps) == 1:
        return P[exps[0]]
    if len(exps) == 2:
        a, b = exps
        return P[a] * P[b] - P[a + b]
    a, b, c = exps
    return (P[a] * P[b] * P[c] - P[a + b] * P[c] - P[a + c] * P[b] - P[b + c] * P[a]
            + 2 * P[a + b + c])


def assignment_moment(order):
    """E prod_t Y_t for the first `order` points under random assignments to k samples."""
    ends = points[:order]
    shares = [ends[0]] + [ends[i] - ends[i - 1] for i in range(1, order)]
    total = 0
    for labels in assignment_patterns(order):
        m = max(labels) + 1
        n = sp.symbols('n0:%d' % m, positive=True)
        c = [[sp.Symbol('c%d_%d' % (b, g)) for g in range(m)] for b in range(order)]
        flat = [c[b][g] for b in range(order) for g in range(m)]
        f = 1
        for t, g in enumerate(labels):
            f *= (sum(c[b][g] for b in range(t + 1)) - n[g] * points[t]) ** 2
        def factorial_moment(js):
            r = dict(zip(flat, js))
            value = sp.Integer(1) / falling(N, sum(js))
            for b in range(order):
                value *= falling(shares[b] * N, sum(r[c[b][g]] for g in range(m)))
            for g in range(m):
                value *= falling(n[g], sum(r[c[b][g]] for b in range(order)))
            return value
        moment = expectation(f, flat, factorial_moment)
        # the division by the sizes of the samples involved shifts each exponent
        for mono, coef in sp.Poly(moment, *n).terms():
            total += coef * distinct_sum([mono[g] - labels.count(g) for g in range(m)])
    return sp.expand(total)


def ksample_kernels():
    k, s1, s2 = sp.symbols('groups s1 s2')
    # P0 = k, sum 1/n_i = (k^2 + S1) / N, sum 1/n_i^2 = (k^3 + 2 k S1 + S2) / N^2
    sizes = {POWER[0]: k, POWER[-1]: (k ** 2 + s1) / N, POWER[-2]: (k ** 3 + 2 * k * s1 + s2) / N ** 2}
    c2, c3 = central_kernels(assignment_moment, 1)
    c2, c3 = [sp.expand(c.subs(sizes, simultaneous=True)) for c in (c2, c3)]
    assert not (c2.free_symbols | c3.free_symbols) - {N, k, s1, s2, u, v, w}
    return c2, c3


def central_kernels(raw, scale):
    """C2 and C3 of the gap terms scale * (moment variable)^2 from raw product moments."""
    m1 = raw(1)
    m2 = raw(2)
    at = lambda e, *xs: e.subs(dict(zip(points, xs)), simultaneous=True)
    s = lambda x: at(m1, x)
    pair = lambda x, y: at(m2, x, y)
    c2 = sp.cancel((m2 - s(u) * s(v)) * scale ** 2)
    c3 = (raw(3) - s(u) * pair(v, w) - s(v) * pair(u, w) - s(w) * pair(u, v)
          + 2 * s(u) * s(v) * s(w)) * scale ** 3
    c3 = sp.cancel(c3)
    return c2, c3


def bernstein(expr, vars, degree=2, ksample=False):
    """Coefficients of expr in the basis prod_i x_i^(k_i) (1 - x_i)^(degree - k_i)."""
    num, den = sp.fraction(sp.together(sp.expand(expr)))
    poly = sp.Poly(sp.expand(num), *vars)
    out = {}
    for idx in itertools.product(range(degree + 1), repeat=len(vars)):
        total = 0
        for mono, c in poly.terms():
            if all(j <= i for i, j in zip(idx, mono)):
                total += c * reduce(lambda s, t: s * t,
                                    [sp.binomial(i, j) / sp.binomial(degree, j) for i, j in zip(idx, mono)], 1)
        fold = reduce(lambda s, i: s * sp.binomial(degree, i), idx, 1)
        value = sp.factor(sp.cancel((total * fold / den).subs(N, p + q)))
        if ksample:
            value = sp.factor(sp.cancel(total * fold / den))
        if value != 0:
            out[idx] = value
    return out


def emit(name, c2, c3, doc):
    b2 = bernstein(c2, [u, v])
    b3 = bernstein(c3, [u, v, w])
    # the kernels vanish at u = 0 and at w = 1: the first index is 1 or 2, the last 0 or 1
    assert all(k[0] >= 1 and k[-1] <= 1 for k in list(b2) + list(b3))
    if CPP:
        emit_cpp(name, b2, b3, doc)
        return
    print(doc)
    print('%s <- function(p, q) {' % name)
    print('  pair <- matrix(0, 2, 2)')
    for (a, b), value in sorted(b2.items()):
        print('  pair[%d, %d] <- %s' % (a, b + 1, rcode(value)))
    print('  triple <- array(0, c(2, 3, 2))')
    for (a, b, c), value in sorted(b3.items()):
        print('  triple[%d, %d, %d] <- %s' % (a, b + 1, c + 1, rcode(value)))
    print('  list(pair = pair, triple = triple)')
    print('}')
    print()


# The names of the powers that emit_cpp() hoists, by their base.
POWER_STEMS = {'p': 'p', 'q': 'q', 'N': 'N', 'groups': 'groups', 'p + q': 'n', 'p + q - 1': 'n1',
               'N - 1': 'N1'}
POWER_CALL = re.compile(r'std::pow\(([^()]*), (\d+)\)')


def hoist_powers(assignments):
    """Each distinct std::pow(base, e) of the assignments once, as a named constant ahead of them.

    The compiler may not merge repeated calls of std::pow itself (the calls may set errno), and
    the kernels call it hundreds of times; one call per distinct power returns the same bits as
    every one of those calls did, which repeated multiplication would not.
    """
    powers = []
    for line in assignments:
        for call in POWER_CALL.finditer(line):
            if call.group(0) not in powers:
                powers.append(call.group(0))
    names = {}
    for call in powers:
        base, exponent = POWER_CALL.fullmatch(call).groups()
        names[call] = '%s_%s' % (POWER_STEMS[base], exponent)
    declarations = ['  const double %s = %s;' % (names[call], call)
                    for call in sorted(powers, key=lambda c: names[c])]
    hoisted = [POWER_CALL.sub(lambda m: names[m.group(0)], line) for line in assignments]
    return declarations, hoisted


def emit_cpp(name, b2, b3, doc, params='double p, double q'):
    camel = ''.join(part.capitalize() for part in name.split('_'))
    print(doc.replace('#', '//', 1))
    print('inline NullKernels %s(%s) {' % (camel, params))
    assignments = []
    for (a, b), value in sorted(b2.items()):
        assignments.append('  k.pair[%d][%d] = %s;' % (a - 1, b, cxxcode(value, standard='c++11')))
    for (a, b, c), value in sorted(b3.items()):
        assignments.append('  k.triple[%d][%d][%d] = %s;' % (a - 1, b, c, cxxcode(value, standard='c++11')))
    declarations, hoisted = hoist_powers(assignments)
    for line in declarations:
        print(line)
    print('  NullKernels k = {};')
    for line in hoisted:
        print(line)
    print('  return k;')
    print('}')
    print()


comment = '//' if CPP else '#'
print(comment + ' Generated by tools/derive-null-kernels.py%s; do not edit by hand.' % (' --cpp' if CPP else ''))
print(comment)
if CPP:
    print('// Coefficients of the joint central moments of the gap terms of T, for gaps at u <= v <= w:')
    print('//   Cov = sum pair[a - 1][b] f_a(u) f_b(v),  third = sum triple[a - 1][b][c] f_a(u) f_b(v) f_c(w),')
    print('// f_i(x) = x^i (1 - x)^(2 - i), with the factors (N / pq)^2 and (N / pq)^3 of T folded in; the')
    print('// same coefficients as R/null_kernels.R.')
    print('#ifndef SORVANE_NULL_KERNELS_H')
    print('#define SORVANE_NULL_KERNELS_H')
    print()
    print('#include "strict_fp_first.h"')
    print('#include <cmath>')
    print()
    print('struct NullKernels {')
    print('  double pair[2][2];')
    print('  double triple[2][3][2];')
    print('};')
    print()
else:
    print('# Coefficients of the joint central moments of the gap terms of T, for gaps at u <= v <= w:')
    print('#   Cov = sum pair[a, b + 1] f_a(u) f_b(v),  third = sum triple[a, b + 1, c + 1] f_a(u) f_b(v) f_c(w),')
    print('# f_i(x) = x^i (1 - x)^(2 - i), with the factors (N / pq)^2 and (N / pq)^3 of T folded in.')
    print()
emit('permutation_kernels', *central_kernels(permutation_moment, N / (p * (N - p))),
     '# Random splits of the pooled sample into sizes p and q (valid for p + q >= 6).')
emit('resampling_kernels', *central_kernels(resampling_moment, p * q / N),
     '# Both samples drawn independently from the pooled empirical distribution.')
if CPP:
    b2, b3 = [bernstein(c, vs, ksample=True) for c, vs in zip(ksample_kernels(), ([u, v], [u, v, w]))]
    assert all(key[0] >= 1 and key[-1] <= 1 for key in list(b2) + list(b3))
    emit_cpp('k_sample_kernels', b2, b3,
             '# Random assignments of N pooled values to k = groups samples of given sizes (valid for N >= 6),\n'
             '// with s1 = sum_i d_i and s2 = sum_i d_i^2, d_i = N / n_i - k.',
             'double N, double groups, double s1, double s2')
    print('#endif')
