#pragma once

#include "core/Placement.h"

namespace velmora::mechanical {

// A Placement that can be assigned, as the joint and connection-option records that hold one are
// values. Copying and assigning carry location, orientation, pivot, base matrix, mode and the two
// cached matrices as they are (no hook runs); each object keeps its own lock. Assigning an
// offset to itself changes nothing.
class Offset : public Placement
{
public:
    Offset() = default;
    Offset(const Placement& other) : Placement(other) {}
    Offset(const Offset& other) : Placement(other) {}
    Offset(Offset&& other) : Placement(other) {}
    Offset& operator=(const Offset& other);
    Offset& operator=(Offset&& other) { return *this = static_cast<const Offset&>(other); }
    ~Offset() override = default;
};

} // namespace velmora::mechanical
