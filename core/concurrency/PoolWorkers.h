#pragma once

namespace juce {
class ThreadPool;
}

namespace velmora::concurrency {

// JUCE's pool stops its workers in its destructor allowing each 500 ms to leave, and then kills
// it by force; on a loaded machine that hits a worker that is merely slow to get the processor,
// and a thread killed by force unwinds through code that does not expect it: the process aborts.
// Called just before such a pool is destroyed, this does what the destructor does first (queued
// jobs removed, running ones asked to stop and given 5 s), then ends every worker: each one takes
// a job that tells its own thread to leave, and the call waits, without a time limit, until all
// of them have left. A pool still running a job after that is left as it is, to its destructor.
void endIdleWorkers(juce::ThreadPool& pool);

} // namespace velmora::concurrency
