/*
 * Answers the pictures of a model component. findComponent resolves "UID", and Selection reads
 * "View" and "Strict" into a point of view and a strictness that both verbs pass to the component.
 * Get returns one picture's data by index, and GetList returns the sides of each selected picture.
 * Each verb clears the response and holds the command's lock throughout.
 */
#include "commands/accessory_loudspeaker/ComponentViewCommands.h"

#include "commands/accessory_loudspeaker/ComponentLookup.h"
#include "hardware/model/ComponentView.h"

#include <mutex>
#include <vector>

namespace velmora::commands::accessory_loudspeaker {

namespace {

// The View used when the request has none.
constexpr uint64_t allSides = 0x333;

// The selection arguments. A value of the wrong type keeps its default and marks the request
// invalid (455); "Strict" without "View" marks it invalid (400) without being read. The verbs
// decide when the mark counts.
struct Selection
{
    uint64_t view = allSides;
    bool strict = false;
    ResultCodes invalid = ResultCodes::Ok;

    explicit Selection(const data::Properties& request)
    {
        if (request.contains({ "View" }))
        {
            if (!request.getValue("View", view))
                invalid = ResultCodes::InvalidArgument;
            // Strict is read only inside the View branch, and a Strict of the wrong type marks the
            // request just as a wrong View does.
            if (request.contains({ "Strict" }) && !request.getValue("Strict", strict))
                invalid = ResultCodes::InvalidArgument;
        }
        else if (request.contains({ "Strict" }))
            invalid = ResultCodes::BadRequest;
    }

    hardware::ComponentView::PointOfView pointOfView() const
    {
        return static_cast<hardware::ComponentView::PointOfView>(static_cast<int32_t>(view));
    }
};

} // namespace

ComponentViewCommands::~ComponentViewCommands() = default;

ResultCodes ComponentViewCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<hardware::HardwareComponent> component;
    // A UID of the wrong type answers BadRequest here, where the description and faces commands
    // answer InvalidArgument.
    if (const ResultCodes found = findComponent(request, ResultCodes::BadRequest, component); found != ResultCodes::Ok)
        return found;
    const Selection selection(request);
    uint64_t index = 0;
    if (request.contains({ "Index" }))
    {
        // A wrong-type Index wins over any Selection mark. With three selected pictures, Index 2
        // passes and Index 3 answers ValueRejected.
        if (!request.getValue("Index", index))
            return ResultCodes::InvalidArgument;
        // The index is judged against the selection before the selection's own arguments are.
        if (index >= component->getNumComponentViews(selection.pointOfView(), selection.strict))
            return ResultCodes::ValueRejected;
    }
    if (selection.invalid != ResultCodes::Ok)
        return selection.invalid;
    response.add("ComponentView",
                 component->getComponentViewData(selection.pointOfView(), selection.strict, static_cast<std::size_t>(index)));
    return ResultCodes::Ok;
}

ResultCodes ComponentViewCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<hardware::HardwareComponent> component;
    if (const ResultCodes found = findComponent(request, ResultCodes::BadRequest, component); found != ResultCodes::Ok)
        return found;
    const Selection selection(request);
    // The list verb has no index, so the mark is checked straight after the selection is read.
    if (selection.invalid != ResultCodes::Ok)
        return selection.invalid;
    std::vector<uint64_t> views;
    for (const auto side : component->getPositionsWithComponentViews(selection.pointOfView(), selection.strict))
        views.push_back(static_cast<uint32_t>(side));
    response.add("Views", std::move(views));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::accessory_loudspeaker
