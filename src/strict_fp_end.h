// Closes the region that strict_fp.h opened; the last include of every unit.
#if defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#pragma clang attribute pop
#endif
