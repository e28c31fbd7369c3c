# AddressSanitizer and UndefinedBehaviorSanitizer, stopping at the first report. Division by
# zero is left out: 1/n for an empty sample is part of the definitions.
SAN = -fsanitize=address,undefined -fsanitize=float-cast-overflow -fno-sanitize=float-divide-by-zero -fno-sanitize-recover=undefined -fno-omit-frame-pointer
CXX = g++ $(SAN)
CXX11 = g++ $(SAN)
CXX14 = g++ $(SAN)
CXX17 = g++ $(SAN)
CXXFLAGS = -g -O1
CXX11FLAGS = -g -O1
CXX14FLAGS = -g -O1
CXX17FLAGS = -g -O1
