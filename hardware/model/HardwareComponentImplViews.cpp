// Outline faces, pictures and the bill of materials of a component.

#include "hardware/model/HardwareComponentImpl.h"

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;

namespace {

// Exact asks for identical flags; otherwise any shared bit matches. So a view flagged for two
// sides matches a request for just one of them only when exact is false.
bool viewMatches(ComponentView::PointOfView sides, ComponentView::PointOfView pov, bool exact)
{
    return exact ? sides == pov : (sides & pov) != 0;
}

} // namespace

// Returned by reference without the node lock, as getBOM below is.
const std::vector<DXFFace>& HardwareComponentImpl::getDXFFaces() const
{
    return dxfFaces;
}

// Takes the node lock, then the placement lock, and recomputes bounds only while
// boundsFollowOutline is set.
void HardwareComponentImpl::setDXFFaces(const std::vector<DXFFace>& faces)
{
    Guard guard(Node::lock);
    Guard placementGuard(Placement::lock);
    dxfFaces = faces;
    if (boundsFollowOutline)
        updateBounds();
}

const model::BOM& HardwareComponentImpl::getBOM() const
{
    return bom;
}

// Copies the list under the node lock and filters the copy after releasing it; with no list set
// the result is empty.
std::vector<ComponentView> HardwareComponentImpl::getComponentViews(ComponentView::PointOfView pov, bool exact) const
{
    std::vector<ComponentView> all;
    {
        Guard guard(Node::lock);
        if (componentViews)
            all = *componentViews;
    }
    std::vector<ComponentView> matching;
    for (auto& view : all)
        if (viewMatches(view.pointOfView, pov, exact))
            matching.push_back(std::move(view));
    return matching;
}

std::string HardwareComponentImpl::getComponentViewData(ComponentView::PointOfView pov, std::size_t index) const
{
    return getComponentViewData(pov, false, index);
}

// index counts among the matching views only; out of range gives an empty string.
std::string HardwareComponentImpl::getComponentViewData(ComponentView::PointOfView pov, bool exact,
                                                        std::size_t index) const
{
    Guard guard(Node::lock);
    const auto matching = getComponentViews(pov, exact);
    return index < matching.size() ? matching[index].data : std::string();
}

// Stores the pointer itself, so the vector stays shared with the caller and with
// getComponentViewsPtr's callers.
void HardwareComponentImpl::setComponentViews(std::shared_ptr<std::vector<ComponentView>> views)
{
    Guard guard(Node::lock);
    componentViews = std::move(views);
}

bool HardwareComponentImpl::hasComponentViews(ComponentView::PointOfView pov, bool exact) const
{
    return !getComponentViews(pov, exact).empty();
}

bool HardwareComponentImpl::hasComponentViews() const
{
    Guard guard(Node::lock);
    return componentViews && !componentViews->empty();
}

std::size_t HardwareComponentImpl::getNumComponentViews(ComponentView::PointOfView pov, bool exact) const
{
    return getComponentViews(pov, exact).size();
}

// With exact set each entry is the requested pov; otherwise it is each matching view's own flags.
std::vector<ComponentView::PointOfView> HardwareComponentImpl::getPositionsWithComponentViews(
    ComponentView::PointOfView pov, bool exact) const
{
    std::vector<ComponentView::PointOfView> positions;
    for (const auto& view : getComponentViews(pov, exact))
        positions.push_back(exact ? pov : view.pointOfView);
    return positions;
}

std::shared_ptr<std::vector<ComponentView>> HardwareComponentImpl::getComponentViewsPtr() const
{
    Guard guard(Node::lock);
    return componentViews;
}

} // namespace velmora::hardware
