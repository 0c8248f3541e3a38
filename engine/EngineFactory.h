#pragma once

#include "engine/ITAVO.h"

#include <cstdint>
#include <memory>

namespace velmora {

// The registry of engines. Every caller uses the key 0, so the process has exactly one engine,
// created on first use and kept until program exit.
class EngineFactory
{
public:
    using EngineId = uint32_t;

    // The engine for id, created on first use; never empty. The registry's lock is held during
    // the whole construction, so concurrent first callers wait for the one engine. An exception
    // from the construction leaves the registry empty (the next call tries again) and propagates.
    static std::shared_ptr<ITAVO> GetEngine(EngineId id = 0);
};

} // namespace velmora
