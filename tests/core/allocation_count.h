// Live heap blocks of the whole test program: every operator new counts one up, every
// operator delete one down. A test reads it at two moments of a run to see that memory
// stays flat while input pours in.
#pragma once

#include <cstdint>

namespace tw::test {

std::int64_t LiveAllocations();

}  // namespace tw::test
