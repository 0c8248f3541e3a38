/*
 * Answers loudspeaker catalogue queries: the details of one named model, and a list of model names
 * filtered by type and family. Both commands run inside withReadyCatalogue using the command's
 * lock. The list command chooses among three sources: a scan of every loudspeaker when a type is
 * given, the factory's family lookup when only a family is given, and all names otherwise.
 */
#include "commands/factory/LoudspeakerCommands.h"

#include "api/data/Properties.h"
#include "commands/factory/CatalogueReading.h"
#include "core/EqualIgnoreCase.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <mutex>

namespace velmora::commands::factory {

namespace {

// Maps a component type to the word used in responses. Any type not listed here, including
// unknown, gives "Unknown".
std::string typeName(hardware::ComponentType type)
{
    using hardware::ComponentType;
    switch (type)
    {
    case ComponentType::linearray: return "LineArray";
    case ComponentType::sub: return "Sub";
    case ComponentType::pointsource: return "PointSource";
    case ComponentType::topgrid: return "TopGrid";
    case ComponentType::pullback: return "Pullback";
    case ComponentType::compressionstrap: return "CompressionStrap";
    case ComponentType::slider: return "Slider";
    case ComponentType::groundstackwedge: return "GroundStackWedge";
    case ComponentType::amp: return "Amp";
    case ComponentType::amprack: return "AmpRack";
    case ComponentType::quillbox: return "Quillbox";
    default: return "Unknown";
    }
}

} // namespace

LoudspeakerCommands::~LoudspeakerCommands() = default;

ResultCodes LoudspeakerCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        // A missing name is BadRequest, and a name that does not read as text is InvalidArgument.
        if (!request.contains({ "LoudspeakerName" }))
            return ResultCodes::BadRequest;
        std::string name;
        if (!request.getValue("LoudspeakerName", name))
            return ResultCodes::InvalidArgument;
        const auto speaker = factory.getLoudspeaker(name, false);
        // An unknown model answers NotReady, as clients of this command expect.
        if (speaker == nullptr)
            return ResultCodes::NotReady;
        response.add("Type", typeName(speaker->getComponentType()));
        response.add("Family", speaker->getFamily());
        response.add("Name", speaker->getName());
        response.add("Description", speaker->getDescription());
        // SpeakerChannelCount reports the model's transducer count.
        response.add("Aliases", speaker->getAliases());
        response.add("SpeakerChannelCount", speaker->getTransducerCount());
        return ResultCodes::Ok;
    });
}

ResultCodes LoudspeakerCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        bool badFilter = false;
        // optionalText sets badFilter when FamilyFilter is present but unusable. Every branch
        // below turns that into InvalidArgument.
        const auto filter = optionalText(request, "FamilyFilter", badFilter);
        std::vector<std::string> names;
        if (request.contains({ "Type" }))
        {
            std::string typeText;
            if (!request.getValue("Type", typeText))
                return ResultCodes::InvalidArgument;
            // The type text is lowercased before parsing, so "PointSource" and "pointsource" both
            // select the point source type.
            const auto wanted = hardware::componentTypeFromString(lowerCaseAscii(typeText));
            if (wanted == hardware::ComponentType::unknown || badFilter)
                return ResultCodes::InvalidArgument;
            // With a type, the family compares ignoring letter case; a point source also lists
            // line arrays.
            for (const auto& speaker : factory.getLoudspeakerList())
            {
                const bool familyMatches = !filter || filter->empty() || equalIgnoreCase(speaker->getFamily(), *filter);
                const auto type = speaker->getComponentType();
                // Example: Type "PointSource" lists both point sources and line arrays, while Type
                // "LineArray" lists line arrays only.
                const bool typeMatches = type == wanted
                    || (wanted == hardware::ComponentType::pointsource && type == hardware::ComponentType::linearray);
                if (familyMatches && typeMatches)
                    names.push_back(speaker->getName());
            }
        }
        else if (badFilter)
            return ResultCodes::InvalidArgument;
        else if (filter && !filter->empty())
            names = factory.getLoudspeakerNamesByFamily(*filter);
        else
            names = factory.getLoudspeakerNames();
        // An empty result is still Ok, with an empty name list.
        response.add("LoudspeakerNames", sortedNames(std::move(names)));
        return ResultCodes::Ok;
    });
}

} // namespace velmora::commands::factory
