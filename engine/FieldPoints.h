#pragma once

#include "core/Lock.h"
#include "core/Uid.h"
#include "engine/FieldPoint.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace velmora::simulation {

// A set of field points in the order given. A copy has its own UID but keeps the creation time
// of its source, which lets the store recognise a set copied from the stored one cheaply.
class FieldPoints : public std::vector<FieldPoint>, public Uid
{
public:
    // No points; created is now (steady clock, milliseconds).
    FieldPoints();
    // Points and creation time copied under other's lock; a fresh UID.
    FieldPoints(const FieldPoints& other);
    FieldPoints& operator=(const FieldPoints&) = delete;
    ~FieldPoints() override;

    int64_t getCreated() const;
    const Lock& getLock() const { return lock; }

    static int64_t nowMilliseconds();

private:
    FieldPoints(const FieldPoints& other, std::unique_lock<const Lock> sourceGuard);

    int64_t created = 0;
    Lock lock;
};

} // namespace velmora::simulation
