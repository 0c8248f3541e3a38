/*
 * Answers a model component's outline faces under "Faces". Each stored face becomes one data::Face
 * that carries its id as the mask and its corners as double triplets, in stored order.
 */
#include "commands/accessory_loudspeaker/FacesCommands.h"

#include "commands/accessory_loudspeaker/ComponentLookup.h"

#include <mutex>
#include <vector>

namespace velmora::commands::accessory_loudspeaker {

FacesCommands::~FacesCommands() = default;

ResultCodes FacesCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<hardware::HardwareComponent> component;
    // A UID of the wrong type answers InvalidArgument.
    if (const ResultCodes found = findComponent(request, ResultCodes::InvalidArgument, component);
        found != ResultCodes::Ok)
        return found;
    std::vector<data::Face> faces;
    for (const auto& face : component->getDXFFaces())
    {
        data::Face out;
        // The face id is carried through uint32_t.
        out.mask = static_cast<uint32_t>(face.id);
        // There is one vertex per corner, so the reserve is exact.
        out.vertices.reserve(face.corners.size());
        for (const auto& corner : face.corners)
            out.vertices.push_back(data::Properties::Vector3TToTriplet<double>(corner));
        faces.push_back(std::move(out));
    }
    response.add("Faces", std::move(faces));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::accessory_loudspeaker
