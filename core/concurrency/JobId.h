#pragma once

#include <cstdint>

namespace velmora::concurrency {

// The identity of a job for the whole life of the process: drawn from one process-wide counter
// that starts at 1, so an id is never given to a second job. 0 means "no job" (a refused job).
using JobId = std::uint64_t;

} // namespace velmora::concurrency
