#pragma once

#include <cstdint>
#include <string>

namespace velmora::optimization {

// The result for one cabinet of the optimised array.
struct CabinetConfig
{
    uint64_t uid = 0; // the loudspeaker's
    std::string splay; // the splay to the cabinet above, by the hardware's name; empty for the top one
    double angle = 0.0; // radians; a cabinet angle kept while levels are measured
    double nfc = 0.0; // the near-field correction chosen, 0 for none
};

} // namespace velmora::optimization
