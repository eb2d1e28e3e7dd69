// How many threads this process may run at once: the processors of its CPU
// affinity (what taskset or a container grants), not the processors of the machine.
#pragma once

#include <cstddef>

// At least 1.
std::size_t UsableThreadCount();
