/*
 * Reads a cluster configuration's optional speaker-count limit and default add position from XML.
 * An element that is absent leaves the earlier value, which starts as 0 or None. The property
 * table gets its header only when it has none yet. Applying the option changes nothing and reports
 * no aspect.
 */
#include "options/ClusterConfigOption.h"

#include "api/data/PropertyTable.h"
#include "hardware/model/mechanical/Connection.h"
#include "options/OptionElements.h"

#include <climits>
#include <cstdlib>

namespace velmora::data::options {

ClusterConfigOption::ClusterConfigOption(const juce::String& name)
    : ParsableOption(name, OPTION_TYPE_CLUSTER_CONFIG, false, "", false)
{
}

bool ClusterConfigOption::ParseOption(const juce::XmlElement* element)
{
    if (!element)
        return false;
    if (const auto* count = childElement(element, "MaxSpeakerCount")) {
        // A 32-bit count as atoi reads it, saturated instead of overflowing, widened with its sign.
        const std::string text = elementText(count).toStdString();
        // Examples: "5000000000" saturates to 2147483647, and "-3" stays -3, which is stored as
        // 18446744073709551613. Text with no leading number reads as 0.
        long long value = std::strtoll(text.c_str(), nullptr, 10);
        if (value > INT_MAX)
            value = INT_MAX;
        if (value < INT_MIN)
            value = INT_MIN;
        maxSpeakerCount = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
    }
    if (const auto* position = childElement(element, "DefaultAddNewConnectionPosition"))
        defaultAddPosition = mechanical::Connection::getPositionFromString(elementText(position).toStdString());
    return true;
}

void ClusterConfigOption::AddToPropertyTable(data::PropertyTable& table)
{
    std::vector<std::string> header;
    // Adds the header only if the table has none, so rows from several options can share one
    // header.
    if (!table.getHeader(header))
        table.addHeader({ "MaxSpkrCount", "DefaultAddPosition" });
    // The position goes into the table as its int32 value.
    table.addRow({ maxSpeakerCount, static_cast<std::int32_t>(defaultAddPosition) });
}

bool ClusterConfigOption::UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent>,
                                                  std::uint64_t& changeAspect)
{
    // Reports no change aspect yet still returns success.
    changeAspect = 0;
    return true;
}

bool ClusterConfigOption::CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent>) const
{
    return true;
}

} // namespace velmora::data::options
