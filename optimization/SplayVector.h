#pragma once

#include "core/Lock.h"
#include "core/math/Angle.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora::hardware {
class HardwareComponent;
}

namespace velmora::optimization {

// The splays a line array allows between neighbouring cabinets, by the hardware's names, and the
// chosen splay of every neighbouring pair, top pair first: value j is the splay between cabinet j
// and cabinet j + 1.
class SplayVector
{
public:
    SplayVector() = default;
    // Copies and assignments hold both locks (ScopedLockPair), so copying onto itself throws
    // std::invalid_argument.
    SplayVector(const SplayVector& other);
    SplayVector& operator=(const SplayVector& other);

    // Replaces the allowed splays by the component's splays of its current splay mode; a null
    // component changes nothing. The chosen values stay.
    void setAllowedSplays(const std::shared_ptr<hardware::HardwareComponent>& component);
    // Appends the name when it is an allowed one (exact text); otherwise nothing happens.
    void addSplayValue(const std::string& name);

    // The angle of value index; 0 past the end. Throws std::out_of_range when the value's name is
    // no longer allowed.
    math::Angle at(std::size_t index) const;
    // The name and angle of value index; ("", 0) past the end. Throws as at().
    std::pair<std::string, math::Angle> getSplay(std::size_t index) const;
    std::size_t size() const;

    // Every allowed name in ascending order of its leading number, equal numbers by text; names
    // without a leading number follow, by text.
    std::vector<std::string> getAllowedSplays() const;

private:
    // Caller holds the lock.
    math::Angle angleOf(const std::string& name) const;

    std::vector<std::string> splayValues;
    std::unordered_map<std::string, math::Angle> allowedSplays;
    Lock lock;
};

} // namespace velmora::optimization
