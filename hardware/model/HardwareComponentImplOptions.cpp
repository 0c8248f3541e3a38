/*
 * Lets callers query and change the component's option tree through the component itself. Every
 * query takes the node lock and forwards unchanged to optionManager, so it reads the tree while no
 * other locked member of this component can change it. setActiveOption is the one method that also
 * changes the component. The option must be an IHardwareUpdatableOption that accepts this
 * component, and the manager must accept it. Only then does the option update the component, and
 * listeners hear of it.
 */
#include "hardware/model/HardwareComponentImpl.h"

#include "core/ChangeMsg.h"
#include "options/tree/IHardwareUpdatableOption.h"

#include <mutex>

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;
using OptionPtr = HardwareComponent::OptionPtr;
using ActivePredicate = std::function<bool(const OptionPtr&, const std::vector<OptionPtr>&)>;

OptionPtr HardwareComponentImpl::getActiveOption(const std::string& path) const
{
    Guard guard(Node::lock);
    return optionManager.GetActiveOption(path);
}

std::vector<OptionPtr> HardwareComponentImpl::getActiveOptions(const std::string& path) const
{
    Guard guard(Node::lock);
    return optionManager.GetActiveOptions(path);
}

std::vector<OptionPtr> HardwareComponentImpl::getActiveOptions() const
{
    Guard guard(Node::lock);
    return optionManager.GetAllActiveOptions();
}

// Returns false, with nothing changed, for a null option, one that is not hardware-updatable or
// refuses this component, or one the manager rejects. Once the manager has taken the option the
// result is true, even when the update reports nothing changed and no message goes out.
bool HardwareComponentImpl::setActiveOption(OptionPtr option)
{
    if (!option)
        return false;
    const ClusterHold cluster(*this);
    // shared_from_this needs the component to be owned by a std::shared_ptr already; since C++17
    // it throws std::bad_weak_ptr otherwise.
    const std::shared_ptr<HardwareComponent> self = shared_from_this();
    auto* updatable = dynamic_cast<data::options::IHardwareUpdatableOption*>(option.get());
    if (!updatable || !updatable->CanSetAsActiveOption(self))
        return false;
    if (!optionManager.SetActiveOption(option))
        return false;
    // Filled in by UpdateHardwareComponent and sent as the message's aspect.
    std::uint64_t changeAspect = 0;
    if (updatable->UpdateHardwareComponent(self, changeAspect)) {
        // The manager, not the component, is named as the subject of the change.
        ChangeMsg msg { static_cast<IChangeSubject*>(&optionManager), ChangeAspect(changeAspect) };
        NotifyListeners(&msg);
    }
    return true;
}

// Unlike setActiveOption, clearing sends no change message and takes no cluster hold.
bool HardwareComponentImpl::clearActiveOption(const std::string& path)
{
    Guard guard(Node::lock);
    return optionManager.ClearActiveOption(path);
}

bool HardwareComponentImpl::hasOption(const std::string& path) const
{
    Guard guard(Node::lock);
    return optionManager.HasOption(path);
}

OptionPtr HardwareComponentImpl::getOption(const std::string& path) const
{
    Guard guard(Node::lock);
    return optionManager.GetOption(path);
}

OptionPtr HardwareComponentImpl::getOption(const std::string& path, std::function<bool(const OptionPtr&)> predicate,
                                           bool recursive) const
{
    Guard guard(Node::lock);
    return optionManager.GetOption(path, predicate, recursive);
}

OptionPtr HardwareComponentImpl::getOption(const std::string& path, ActivePredicate predicate, bool recursive) const
{
    Guard guard(Node::lock);
    return optionManager.GetOption(path, predicate, recursive);
}

std::vector<OptionPtr> HardwareComponentImpl::getOptions(const std::string& path) const
{
    Guard guard(Node::lock);
    return optionManager.GetOptions(path);
}

std::vector<OptionPtr> HardwareComponentImpl::getOptions(const std::string& path,
                                                         std::function<bool(const OptionPtr&)> predicate,
                                                         bool recursive) const
{
    Guard guard(Node::lock);
    return optionManager.GetOptions(path, predicate, recursive);
}

std::vector<OptionPtr> HardwareComponentImpl::getOptions(const std::string& path, ActivePredicate predicate,
                                                         bool recursive) const
{
    Guard guard(Node::lock);
    return optionManager.GetOptions(path, predicate, recursive);
}

} // namespace velmora::hardware
