# A user's aggressive optimisation flags; the results must not change under them.
CXXFLAGS = -O3 -march=native -ffp-contract=fast
CXX11FLAGS = -O3 -march=native -ffp-contract=fast
CXX14FLAGS = -O3 -march=native -ffp-contract=fast
CXX17FLAGS = -O3 -march=native -ffp-contract=fast
