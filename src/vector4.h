// Lanes of doubles with the GCC and clang vector extensions: two to a vector, the width of
// SSE2 on every x86-64 and of NEON on arm64, and four, the width of AVX2, for code compiled for
// AVX2 only (wider generic vectors are lowered through memory where the target lacks them, so
// portable code holds four lanes as a pair of two). Each operation is the same IEEE operation on
// every lane, so a lane's numbers are those of the scalar code it replaces.
#ifndef SORVANE_VECTOR4_H
#define SORVANE_VECTOR4_H

#include "strict_fp_first.h"

typedef double Vector2 __attribute__((vector_size(2 * sizeof(double))));
typedef double Vector4 __attribute__((vector_size(4 * sizeof(double))));

#endif
