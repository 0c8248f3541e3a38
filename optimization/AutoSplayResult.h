#pragma once

#include "core/Lock.h"
#include "optimization/AutoSplayResultCode.h"
#include "optimization/CabinetConfig.h"

#include <cstdint>
#include <vector>

namespace velmora::optimization {

// The answer of an auto-splay run. A default result has not run: state 0, zero numbers and no
// cabinets.
class AutoSplayResult
{
public:
    AutoSplayResult() = default;
    // Copies and assignments hold both locks (ScopedLockPair), so copying a result onto itself
    // throws std::invalid_argument.
    AutoSplayResult(const AutoSplayResult& other);
    AutoSplayResult& operator=(const AutoSplayResult& other);

    AutoSplayResultCode getState() const;
    void setState(AutoSplayResultCode value);
    uint64_t getClusterUid() const;
    void setClusterUid(uint64_t value);
    // Radians.
    double getPitch() const;
    void setPitch(double value);
    // One per loudspeaker of the cluster, top first.
    std::vector<CabinetConfig> getCabinets() const;
    void setCabinets(std::vector<CabinetConfig> value);
    // The arc length at which the final array's coverage ends.
    double getBottomOfCoverageS() const;
    void setBottomOfCoverageS(double value);

private:
    void copyFrom(const AutoSplayResult& other);

    AutoSplayResultCode state = notRun;
    uint64_t clusterUid = 0;
    double pitch = 0.0;
    std::vector<CabinetConfig> cabinets;
    double bottomOfCoverageS = 0.0;
    Lock lock;
};

} // namespace velmora::optimization
