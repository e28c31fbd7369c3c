# Builds the package with clang++, which evaluates call arguments in another order than g++.
CXX = clang++
CXX11 = clang++
CXX14 = clang++
CXX17 = clang++
