#pragma once

#include "core/Lock.h"
#include "core/Node.h"
#include "hardware/model/FilterInterface.h"

#include <string>

namespace velmora::model {

// The root of the model tree that the engine owns: its children are the clusters and amp racks of
// the design. It carries the system-wide settings of the prediction (stimulus name, drive level)
// and the system filters. Everything here is guarded by the node's lock.
class System : public Node, public acoustics::FilterInterface
{
public:
    System();
    System& operator=(const System&) = delete;
    // Removes every child (clearAll).
    ~System() override;

    // Removes every child, clusters and amp racks alike; sends no change message and
    // unsubscribes no one. Filters, stimulus and drive level stay.
    void clearAll();

    std::string getStimulus() const;
    void setStimulus(const std::string& name);
    double getDriveLeveldBu() const;
    void setDriveLeveldBu(double dBu);

    // The node's lock, for callers that must hold the root still across several reads.
    const Lock& getLock() const { return lock; }

protected:
    // For clones: the Node copy (every child cloned), stimulus and drive level, read under the
    // source's lock.
    System(const System& other);

private:
    std::string stimulus = "AES2";
    double driveLeveldBu = -14.0;
};

} // namespace velmora::model
