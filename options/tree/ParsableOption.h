#pragma once

#include "options/tree/Option.h"

#include <juce_core/juce_core.h>

namespace velmora::data {
class Properties;
class PropertyTable;
} // namespace velmora::data

namespace velmora::data::options {

// A typed leaf that reads its own settings from its Option element of a component file and
// describes itself to the API.
class ParsableOption : public Option
{
public:
    using Option::Option;

    // False when the element gave nothing usable: the reader drops the option.
    virtual bool ParseOption(const juce::XmlElement* element) = 0;
    // Sets the option's columns when the table has none, and adds its row.
    virtual void AddToPropertyTable(data::PropertyTable& table) = 0;

    // "Name" (lower-cased), "Type" (the datatype) and "OptionProperties" (the option's table);
    // keys already in the bag keep their values.
    void AddToProperties(data::Properties& properties);
};

} // namespace velmora::data::options
