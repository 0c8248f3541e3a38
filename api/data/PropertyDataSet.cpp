/*
 * Renders a data set as JSON-like text with its uid, datum count and each datum's own text,
 * comma-separated inside the brackets.
 */
#include "api/data/PropertyDataSet.h"

#include "api/data/NumberText.h"

namespace velmora::data {

std::string PropertyDataSet::toString() const
{
    std::string text = "{\"uid\": " + numberText(uid) + ", \"datumCount\": " + numberText(datums.size())
                       + ", \"datums\": [";
    for (std::size_t i = 0; i < datums.size(); ++i)
    {
        // A separator only between items: no leading or trailing comma.
        if (i > 0)
            text += ", ";
        text += datums[i].toString();
    }
    return text + "]}";
}

} // namespace velmora::data
