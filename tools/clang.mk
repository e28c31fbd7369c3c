# Builds the package with clang++, which evaluates call arguments in another order than g++
# (R's -fopenmp needs clang's OpenMP runtime: Debian's libomp-dev, which CI installs).
CXX = clang++
CXX11 = clang++
CXX14 = clang++
CXX17 = clang++
