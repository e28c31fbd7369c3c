# A compiler without OpenMP, as R's configuration gives it: SHLIB_OPENMP_CXXFLAGS empty, so the
# passes build without threads and run on one.
SHLIB_OPENMP_CXXFLAGS =
