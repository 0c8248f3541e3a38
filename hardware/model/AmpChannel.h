#pragma once

#include "core/Node.h"
#include "hardware/model/FilterInterface.h"

#include <string>
#include <vector>

namespace velmora::hardware {

// One amplifier channel of a loudspeaker: a child of the loudspeaker, parent of the transformer
// record it was made from. AmpChanImpl is its one implementation.
class AmpChannel : public Node, public acoustics::FilterInterface
{
public:
    ~AmpChannel() override = default;

    bool addFilter(acoustics::FilterDataSet set) override = 0;
    std::vector<acoustics::FilterDataCore> listFilters() override = 0;
    bool removeFilter(std::string name) override = 0;
    // The name of the transformer record the channel was made from.
    virtual std::string getConnectionName() const = 0;
};

} // namespace velmora::hardware
