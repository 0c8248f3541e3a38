#pragma once

namespace velmora::concurrency {

// JUCE keeps the record of its running threads in a function-local static that comes into being
// when the first JUCE thread starts running. An object that owns JUCE threads and lives until
// process exit (the engine, the server) calls this while it is constructed, so that the record
// exists first and is destroyed after it: otherwise a worker that starts late, or ends during
// exit, reaches the record after its destruction.
void keepThreadRegistryAlive();

} // namespace velmora::concurrency
