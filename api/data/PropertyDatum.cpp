/*
 * Renders a datum as JSON-like text: its type code, then every data value, comma-separated.
 */
#include "api/data/PropertyDatum.h"

#include "api/data/NumberText.h"

namespace velmora::data {

std::string PropertyDatum::toString() const
{
    std::string text = "{\"type\": " + numberText(type) + ", \"data\": [";
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        if (i > 0)
            text += ", ";
        text += numberText(data[i]);
    }
    return text + "]}";
}

} // namespace velmora::data
