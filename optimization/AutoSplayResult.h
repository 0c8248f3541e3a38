#pragma once

#include "core/Lock.h"
#include "optimization/AutoSplayResultCode.h"

namespace velmora::optimization {

// The answer of an auto-splay run. Only the state exists until the optimiser fills in its own
// data; a default result has not run.
class AutoSplayResult
{
public:
    AutoSplayResult() = default;
    // Copied under other's lock.
    AutoSplayResult(const AutoSplayResult& other);
    // Under both locks (ScopedLockPair), so assigning a result to itself throws
    // std::invalid_argument.
    AutoSplayResult& operator=(const AutoSplayResult& other);

    AutoSplayResultCode getState() const;
    void setState(AutoSplayResultCode value);

private:
    AutoSplayResultCode state = notRun;
    Lock lock;
};

} // namespace velmora::optimization
