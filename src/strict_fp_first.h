// Included by the package's headers: a unit that includes one of them without strict_fp.h
// first does not compile, so no unit can escape the floating-point rules by accident.
#ifndef SORVANE_STRICT_FP_H
#error "strict_fp.h must be the first include of every unit of this package."
#endif
