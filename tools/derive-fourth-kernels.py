"""Derives the fourth-order kernels of the null moments of the pooled statistics and prints them as
the C++ header src/fourth_kernels.h.

For gaps at u1 <= u2 <= u3 <= u4 the joint central product moment
  C4(u1, u2, u3, u4) = E[prod_t (Y_t - EY_t)]
of the gap terms Y_t of T (see derive-null-kernels.py for the notation) is a polynomial of degree
2 in each point; the fourth central moment of T is the sum of d_a d_b d_c d_e C4 over all 4-tuples
of gaps, with the points sorted. C4 is written in the tensor Bernstein basis
f_i(x) = x^i (1 - x)^(2 - i), binomial factors folded into the coefficients, like C2 and C3.

Expanding products of eight counts with sympy expressions is far too slow, so the raw moments are
computed in sympy's sparse polynomial rings: every product of counts is expanded once, each power
of a count is rewritten in falling factorials (Stirling numbers) and the terms are pooled by the
orders (r_b) of the factorial moment per block and (r_g) per sample before the moment itself is
multiplied in. All raw moments of order n share the denominator (N)_(2n), kept as a list of
factors N - i, so the central moment stays a polynomial until the last step.

Two-sample random splits of N = p + q values; k-sample random assignments to samples of sizes
n_1..n_k, with the kernels written in N, k = groups and s_j = sum_i d_i^j, d_i = N / n_i - k
(sum_i 1 / n_i^j = sum_i (k + d_i)^j / N^j).

Usage: python3 tools/derive-fourth-kernels.py --ksample > src/fourth_kernels.h   (needs sympy,
about 90 s; without --ksample only the two-sample kernel, --pickle FILE also stores the
coefficients). `make kernels` runs it with the sympy that tools/kernels-requirements.txt pins.
"""
import itertools
import math
import multiprocessing
import os
import pickle
import re
import sys
import time
from functools import reduce, lru_cache

import sympy as sp
from sympy import QQ
from sympy.polys.rings import ring
from sympy.printing.cxx import cxxcode

ORDER = 4
NAMES = (['c%d_%d' % (b, g) for b in range(ORDER) for g in range(ORDER)]
         + ['n%d' % g for g in range(ORDER)] + ['p', 'N', 'groups']
         + ['u%d' % (t + 1) for t in range(ORDER)]
         + ['Pm%d' % e for e in range(1, ORDER + 1)] + ['P%d' % e for e in range(2, 2 * ORDER + 1)])
R, *GENS = ring(','.join(NAMES), QQ)
G = dict(zip(NAMES, GENS))
IDX = {name: i for i, name in enumerate(NAMES)}
Nr, pr, kr = G['N'], G['p'], G['groups']
U = [G['u%d' % (t + 1)] for t in range(ORDER)]
UPOS = [IDX['u%d' % (t + 1)] for t in range(ORDER)]
CELL = [[G['c%d_%d' % (b, g)] for g in range(ORDER)] for b in range(ORDER)]
CELLPOS = [[IDX['c%d_%d' % (b, g)] for g in range(ORDER)] for b in range(ORDER)]
NPOS = [IDX['n%d' % g] for g in range(ORDER)]


def power(e):
    """sum_i n_i^e as a ring element."""
    if e == 0:
        return kr
    if e == 1:
        return Nr
    return G['Pm%d' % -e] if e < 0 else G['P%d' % e]


def falling(x, j):
    out = R.one
    for i in range(j):
        out *= x - i
    return out


@lru_cache(maxsize=None)
def stirling(s, j):
    return int(sp.functions.combinatorial.numbers.stirling(s, j))


def shares(order):
    return [U[0]] + [U[t] - U[t - 1] for t in range(1, order)]


def pooled_moment(f, order, cellpos, moment):
    """E f for a polynomial f in the counts at positions cellpos (a list of (position, block,
    sample)); moment(rb, rg) is the factorial moment prod_b (N_b)^(rb) prod_g (n_g)^(rg) times
    (N)_(2 order) / (N)_(r), so the result is E f times (N)_(2 order)."""
    pos = [c for c, _, _ in cellpos]
    pooled = {}
    for mono, coef in f.terms():
        powers = [mono[c] for c in pos]
        rest = list(mono)
        for c in pos:
            rest[c] = 0
        rest = tuple(rest)
        choices = [[(j, stirling(s, j)) for j in range(s + 1) if stirling(s, j)] for s in powers]
        for combo in itertools.product(*choices):
            weight = 1
            rb, rg = [0] * ORDER, [0] * ORDER
            for (j, st), (_, b, g) in zip(combo, cellpos):
                weight *= st
                rb[b] += j
                rg[g] += j
            acc = pooled.setdefault((tuple(rb), tuple(rg)), {})
            acc[rest] = acc.get(rest, 0) + coef * weight
    total = {}
    for key, value in pooled.items():
        for mono, coef in (R(value) * moment(*key)).terms():
            total[mono] = total.get(mono, 0) + coef
    return R({m: c for m, c in total.items() if c})


def permutation_raw(order):
    """(N)_(2 order) E prod_t X_t^2, X_t = a_t - p u_t, under random splits."""
    sh = shares(order)
    cells = [CELL[b][0] for b in range(order)]
    f = R.one
    for t in range(order):
        f *= (sum(cells[:t + 1]) - pr * U[t]) ** 2
    top = 2 * order

    def moment(rb, rg):
        r = sum(rb)
        value = falling(pr, r) * reduce(lambda a, i: a * (Nr - i), range(r, top), R.one)
        for b in range(order):
            value *= falling(sh[b] * Nr, rb[b])
        return value
    return pooled_moment(f, order, [(CELLPOS[b][0], b, 0) for b in range(order)], moment)


def set_partitions(items):
    if not items:
        yield []
        return
    first, rest = items[0], items[1:]
    for part in set_partitions(rest):
        yield [[first]] + part
        for i in range(len(part)):
            yield part[:i] + [[first] + part[i]] + part[i + 1:]


@lru_cache(maxsize=None)
def distinct_sum(exps):
    """sum over ordered tuples of distinct samples of prod_g n_g^exps[g] (Moebius inversion over
    the set partitions of the tuple positions)."""
    total = R.zero
    for part in set_partitions(list(range(len(exps)))):
        term = R.one
        for block in part:
            term *= (-1) ** (len(block) - 1) * math.factorial(len(block) - 1) * power(sum(exps[g] for g in block))
        total += term
    return total


def assignment_patterns(order):
    out = []
    for labels in itertools.product(range(order), repeat=order):
        firsts = [g for i, g in enumerate(labels) if g not in labels[:i]]
        if firsts == list(range(len(firsts))):
            out.append(labels)
    return out


def pattern_raw(args):
    """(N)_(2 order) E prod_t Z_(g_t, t)^2 / n_(g_t) summed over distinct samples g for one
    pattern of labels, as a list of terms (picklable, for the worker processes)."""
    order, labels = args
    sh = shares(order)
    top = 2 * order
    n = [G['n%d' % g] for g in range(ORDER)]
    m = max(labels) + 1
    f = R.one
    cellpos = set()
    for t, g in enumerate(labels):
        f *= (sum(CELL[b][g] for b in range(t + 1)) - n[g] * U[t]) ** 2
        cellpos |= {(CELLPOS[b][g], b, g) for b in range(t + 1)}

    def moment(rb, rg):
        r = sum(rb)
        value = reduce(lambda a, i: a * (Nr - i), range(r, top), R.one)
        for b in range(order):
            value *= falling(sh[b] * Nr, rb[b])
        for g in range(m):
            value *= falling(n[g], rg[g])
        return value
    raw = pooled_moment(f, order, sorted(cellpos), moment)
    # dividing by the sizes of the samples involved shifts each exponent before the sum over
    # distinct samples
    counts = [labels.count(g) for g in range(m)]
    total = {}
    for mono, coef in raw.terms():
        exps = tuple(mono[NPOS[g]] - counts[g] for g in range(m))
        rest = list(mono)
        for g in range(ORDER):
            rest[NPOS[g]] = 0
        for dmono, dcoef in distinct_sum(exps).terms():
            key = tuple(a + b for a, b in zip(rest, dmono))
            total[key] = total.get(key, 0) + coef * dcoef
    return list(total.items())


def assignment_raw(order):
    """(N)_(2 order) E prod_t Y_t under random assignments to k samples, in power sums of sizes."""
    jobs = [(order, labels) for labels in assignment_patterns(order)]
    if order < 3:
        parts = map(pattern_raw, jobs)
    else:
        # as many workers as the cores this process may run on (taskset limits them)
        with multiprocessing.Pool(min(len(jobs), len(os.sched_getaffinity(0)))) as pool:
            parts = pool.map(pattern_raw, jobs, chunksize=1)
    total = {}
    for part in parts:
        for mono, coef in part:
            total[mono] = total.get(mono, 0) + coef
    return R({m: c for m, c in total.items() if c})


class Fraction:
    """numerator / prod_i (N - i)^den[i]."""

    def __init__(self, num, den):
        self.num, self.den = num, dict(den)

    @staticmethod
    def raw(num, order):
        return Fraction(num, {i: 1 for i in range(2 * order)})

    def __mul__(self, other):
        den = dict(self.den)
        for i, e in other.den.items():
            den[i] = den.get(i, 0) + e
        return Fraction(self.num * other.num, den)

    def scale(self, c):
        return Fraction(self.num * c, self.den)

    def __add__(self, other):
        den = {i: max(self.den.get(i, 0), other.den.get(i, 0)) for i in set(self.den) | set(other.den)}
        lift = lambda f: f.num * reduce(lambda a, i: a * (Nr - i) ** (den[i] - f.den.get(i, 0)), den, R.one)
        return Fraction(lift(self) + lift(other), den)

    def reduced(self):
        num, den = self.num, dict(self.den)
        for i in list(den):
            while den[i] > 0:
                quo, rem = num.div(Nr - i)
                if rem != 0:
                    break
                num, den[i] = quo, den[i] - 1
        return Fraction(num, {i: e for i, e in den.items() if e})


def rename(f, targets):
    """f(u1..un) at the points u_targets[0], .., u_targets[n-1]."""
    out = {}
    for mono, coef in f.terms():
        m = list(mono)
        for t in range(ORDER):
            m[UPOS[t]] = 0
        for t, dst in enumerate(targets):
            m[UPOS[dst]] = mono[UPOS[t]]
        out[tuple(m)] = coef
    return R(out)


def central4(raw):
    """C4 at u1..u4 from the raw product moments of orders 1..4."""
    m = {n: Fraction.raw(raw(n), n) for n in range(1, ORDER + 1)}
    at = lambda n, pts: Fraction(rename(m[n].num, pts), m[n].den)
    pts = list(range(ORDER))
    c4 = m[4]
    for t in pts:
        others = [s for s in pts if s != t]
        c4 = c4 + (at(1, [t]) * at(3, others)).scale(-1)
    for a, b in itertools.combinations(pts, 2):
        others = [s for s in pts if s not in (a, b)]
        c4 = c4 + at(1, [a]) * at(1, [b]) * at(2, others)
    c4 = c4 + reduce(lambda x, y: x * y, [at(1, [t]) for t in pts]).scale(-3)
    return c4.reduced()


def bernstein_terms(num, degree=2):
    """Bernstein coefficients (tensor basis, binomials folded) of a ring element in u1..u4."""
    byu = {}
    for mono, coef in num.terms():
        ue = tuple(mono[i] for i in UPOS)
        rest = list(mono)
        for i in UPOS:
            rest[i] = 0
        byu[ue] = byu.get(ue, R.zero) + R({tuple(rest): coef})
    assert all(max(ue) <= degree for ue in byu), 'degree above %d in a point' % degree
    out = {}
    for idx in itertools.product(range(degree + 1), repeat=ORDER):
        total = R.zero
        for ue, c in byu.items():
            if all(j <= i for i, j in zip(idx, ue)):
                w = reduce(lambda s, t: s * t,
                           [sp.binomial(i, j) / sp.binomial(degree, j) for i, j in zip(idx, ue)], sp.Integer(1))
                total += c * QQ(int(w.p), int(w.q))
        total *= reduce(lambda s, i: s * int(sp.binomial(degree, i)), idx, 1)
        out[idx] = total
    return out


def den_expr(den):
    N = sp.Symbol('N')
    return reduce(lambda a, i: a * (N - i) ** den[i], den, sp.Integer(1))


def permutation_quad():
    p, q, N = sp.symbols('p q N')
    c4 = central4(permutation_raw)
    coeffs = bernstein_terms(c4.num)
    # the factor (N / pq)^4 of the gap terms
    den = den_expr(c4.den) * p ** 4 * q ** 4
    out = {}
    for idx, value in coeffs.items():
        expr = sp.factor(sp.cancel((value.as_expr() * N ** 4 / den).subs(N, p + q)))
        out[idx] = expr
    return out


def ksample_quad():
    N, k = sp.symbols('N groups')
    s = sp.symbols('s1:%d' % (ORDER + 1))
    c4 = central4(assignment_raw)
    high = [IDX['P%d' % e] for e in range(2, 2 * ORDER + 1)]
    assert all(mono[i] == 0 for mono in c4.num.monoms() for i in high), 'positive power sums left'
    # sum_i 1 / n_i^j = sum_i (k + d_i)^j / N^j, d_i = N / n_i - k
    def inverse_power(j):
        return (k ** (j + 1) + sum(sp.binomial(j, l) * k ** (j - l) * s[l - 1] for l in range(1, j + 1))) / N ** j
    sub = {sp.Symbol('Pm%d' % j): inverse_power(j) for j in range(1, ORDER + 1)}
    coeffs = bernstein_terms(c4.num)
    den = den_expr(c4.den)
    out = {}
    for idx, value in coeffs.items():
        expr = value.as_expr().subs(sub, simultaneous=True)
        out[idx] = sp.factor(sp.cancel(expr / den))
    used = set().union(*[e.free_symbols for e in out.values()]) & set(s)
    return out, sorted(str(x) for x in used)


def check_support(coeffs, label):
    bad = [idx for idx, v in coeffs.items() if v != 0 and not (idx[0] >= 1 and idx[-1] <= 1)]
    if bad:
        print('// WARNING: %s has coefficients outside a1 >= 1, a4 <= 1: %s' % (label, bad), file=sys.stderr)
    return bad


# The powers of the parameters (and of N = p + q and N - 1) that the coefficients use, named
# p_3 and so on, are formed once by repeated multiplication: a call of std::pow for each of
# about 1500 occurrences cost more than the pass over the gaps of a small sample.
POWER = re.compile(r'std::pow\((p \+ q - 1|p \+ q|[A-Za-z]\w*), (\d+)\)')
POWER_NAME = {'p + q - 1': 'n1', 'p + q': 'n'}


def power_name(base, exponent):
    return '%s_%s' % (POWER_NAME.get(base, base), exponent)


def emit(name, coeffs, params, doc):
    lines = []
    powers = {}
    for idx in itertools.product(range(1, 3), range(3), range(3), range(2)):
        value = coeffs.get(idx, 0)
        code = cxxcode(value, standard='c++11') if value != 0 else '0'
        for base, exponent in POWER.findall(code):
            powers.setdefault(base, set()).add(int(exponent))
        code = POWER.sub(lambda m: power_name(m.group(1), m.group(2)), code)
        lines.append('  quad[%d][%d][%d][%d] = %s;' % (idx[0] - 1, idx[1], idx[2], idx[3], code))
    print(doc)
    print('inline void %s(%s, double quad[2][3][3][2]) {' % (name, params))
    for base in sorted(powers):
        first = POWER_NAME.get(base, base)
        if base in POWER_NAME:
            print('  const double %s_1 = %s;' % (first, base))
            first = first + '_1'
        previous = first
        for e in range(2, max(powers[base]) + 1):
            print('  const double %s = %s * %s;' % (power_name(base, e), previous, first))
            previous = power_name(base, e)
    for line in lines:
        print(line)
    print('}')
    print()


def main():
    args = sys.argv[1:]
    store = args[args.index('--pickle') + 1] if '--pickle' in args else None
    start = time.time()
    perm = permutation_quad()
    t_perm = time.time() - start
    print('permutation kernel: %.1f s' % t_perm, file=sys.stderr)
    check_support(perm, 'PermutationQuadKernel')
    ks, used = None, None
    if '--ksample' in args:
        start = time.time()
        ks, used = ksample_quad()
        print('k-sample kernel: %.1f s, uses %s' % (time.time() - start, used), file=sys.stderr)
        check_support(ks, 'KSampleQuadKernel')
    if store:
        with open(store, 'wb') as fh:
            pickle.dump({'perm': perm, 'ksample': ks, 'used': used}, fh)

    print('// Generated by tools/derive-fourth-kernels.py; do not edit by hand.')
    print('//')
    print('// Coefficients of the fourth joint central moment of the gap terms of T, for gaps at')
    print('// u1 <= u2 <= u3 <= u4:')
    print('//   C4 = sum quad[a1 - 1][a2][a3][a4] f_a1(u1) f_a2(u2) f_a3(u3) f_a4(u4),')
    print('// f_i(x) = x^i (1 - x)^(2 - i), with the factor (N / pq)^4 of the two-sample T folded in.')
    print('// C4 vanishes at u1 = 0 and at u4 = 1, so a1 is 1 or 2 and a4 is 0 or 1. The fourth')
    print('// central moment of T is the sum of d_a d_b d_c d_e C4 over all 4-tuples of gaps, the')
    print('// points sorted. The tests check the fourth moment against enumeration of every split.')
    print('#ifndef SORVANE_FOURTH_KERNELS_H')
    print('#define SORVANE_FOURTH_KERNELS_H')
    print()
    print('#include <cmath>')
    print()
    emit('PermutationQuadKernel', perm, 'double p, double q',
         '// Random splits of the pooled sample into sizes p and q (valid for p + q >= 8).')
    if ks is not None:
        emit('KSampleQuadKernel', ks, 'double N, double groups, double s1, double s2, double s3',
             '// Random assignments of N pooled values to k = groups samples of given sizes (valid for\n'
             '// N >= 8), with s_j = sum_i d_i^j, d_i = N / n_i - k.')
    print('#endif')


if __name__ == '__main__':
    main()
