/*
 * Maps the three stimulus names to new instances of their classes, each still without a grid;
 * getNames lists exactly the names getStimulus accepts.
 */
#include "acoustics/StimulusFactory.h"

#include "acoustics/StimulusAES2.h"
#include "acoustics/StimulusEIA426.h"
#include "acoustics/StimulusIEC268.h"

namespace velmora::measurement {

std::vector<std::string> StimulusFactory::getNames()
{
    return {"AES2", "IEC268", "EIA426B"};
}

std::unique_ptr<Stimulus> StimulusFactory::getStimulus(std::string name)
{
    if (name == "AES2")
        return std::make_unique<StimulusAES2>();
    if (name == "IEC268")
        return std::make_unique<StimulusIEC268>();
    if (name == "EIA426B")
        return std::make_unique<StimulusEIA426>();
    // Any other text, including "aes2" or a name with spaces, gives null.
    return nullptr;
}

} // namespace velmora::measurement
