// Floating-point ground rules for every unit of this package.
//
// The moments are defined to the last bit by the order in which products and sums are formed, so
// the compiler must neither fuse a multiply with an add nor reassociate. This header comes first
// in every unit, before any other include, so that every function in the unit (ours and the
// inline ones from Rcpp and the standard library) is compiled under the same rules and can still
// be inlined into the loops. strict_fp_end.h closes what this header opens and comes last in the
// unit.
#ifndef SORVANE_STRICT_FP_H
#define SORVANE_STRICT_FP_H

#if defined(__FAST_MATH__)
#error "Sorvane must not be compiled with -ffast-math or -Ofast: its results are defined to the last bit."
#endif

#if defined(__clang__)
#pragma clang fp contract(off)
// clang's -ffp-contract=fast fuses regardless of the pragma above; on x86 removing FMA from the
// instruction set of these functions is the one way to rule fusion out under that flag too.
#if defined(__x86_64__) || defined(__i386__)
#pragma clang attribute push(__attribute__((target("no-fma,no-fma4"))), apply_to = function)
#endif
#elif defined(__GNUC__)
// Overrides -ffp-contract=fast, which is GCC's default in its GNU dialects.
#pragma GCC optimize("fp-contract=off")
#endif

#endif
