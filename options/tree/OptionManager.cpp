/*
 * Keeps one component's option tree root and its active option per type path, all under the
 * manager's own lock. SetRootOption sets the root once and activates the defaults that its tree
 * names, resolving them through the process-wide catalogue. Each later activation checks the
 * option's component root and its dependencies against the options already active. The queries
 * resolve paths relative to the root or search the active map by substring.
 */
#include "options/tree/OptionManager.h"

#include "core/ScopedLockPair.h"
#include "options/tree/OptionCatalogue.h"

#include <mutex>

namespace velmora::data::options {

using Guard = std::lock_guard<const Lock>;

// Root and active options are shared pointers copied from the other manager; listeners are not
// copied, and the new broadcaster starts empty.
OptionManager::OptionManager(const OptionManager& other) : ChangeBroadcaster(), IChangeSubject()
{
    Guard guard(other.lock);
    isInitialized = other.isInitialized;
    rootOption = other.rootOption;
    activeOptions = other.activeOptions;
}

void swap(OptionManager& a, OptionManager& b)
{
    ScopedLockPair locks(a.lock, b.lock);
    ChangeBroadcaster listeners;
    // The listener lists are exchanged through a temporary broadcaster while both locks are held.
    listeners = std::move(static_cast<ChangeBroadcaster&>(a));
    static_cast<ChangeBroadcaster&>(a) = std::move(static_cast<ChangeBroadcaster&>(b));
    static_cast<ChangeBroadcaster&>(b) = std::move(listeners);
    std::swap(a.isInitialized, b.isInitialized);
    std::swap(a.rootOption, b.rootOption);
    std::swap(a.activeOptions, b.activeOptions);
}

void OptionManager::SetRootOption(Option::Ptr root)
{
    Guard guard(lock);
    // After a successful initialization, further roots are ignored.
    if (isInitialized)
        return;
    rootOption = std::move(root);
    if (!rootOption || rootOption->getNumChildren() == 0) {
        // A null root or one without children leaves the manager uninitialized, so a later call
        // can try again.
        isInitialized = false;
        return;
    }
    bool anyActivated = false;
    // Paths are resolved in the catalogue, so they start with the component name; an option found
    // under another component root is refused by SetActiveOption.
    for (const auto& path : ListDefaultOptionPaths())
        if (auto option = OptionCatalogue::Instance().GetOption(path))
            anyActivated = SetActiveOption(option) || anyActivated;
    // The manager counts as initialized only when at least one default became active.
    isInitialized = anyActivated;
}

juce::StringArray OptionManager::ListDefaultOptionPaths() const
{
    Guard guard(lock);
    juce::StringArray paths;
    if (!rootOption)
        return paths;
    const auto withDefault = rootOption->GetOptions(
        [](const Option::Ptr& option) { return option->getDefaultOptionName().isNotEmpty(); }, true);
    for (const auto& option : withDefault)
        paths.add(option->GetRelativePath(0, 0) + "/" + option->getDefaultOptionName());
    return paths;
}

bool OptionManager::SetActiveOption(Option::Ptr option)
{
    Guard guard(lock);
    if (!option || !rootOption)
        return false;
    if (!option->GetRoot()->getName().equalsIgnoreCase(rootOption->getName()))
        return false;
    // Dependencies are tested against the options active so far. During SetRootOption, a default
    // can therefore depend only on defaults activated earlier in the post-order list.
    if (option->HasDependencies() && !option->GetIsValid(activeList()))
        return false;
    const juce::String typePath = option->GetRelativePath(1, 1);
    const auto found = activeOptions.find(typePath);
    if (found != activeOptions.end()) {
        // The same key under the same type path leaves the entry unchanged, and the result is
        // still true.
        if (found->second->getKey() == option->getKey())
            return true;
        found->second = std::move(option);
        return true;
    }
    activeOptions.emplace(typePath, std::move(option));
    return true;
}

bool OptionManager::ClearActiveOption(juce::StringRef typePath)
{
    Guard guard(lock);
    const auto found = activeOptions.find(juce::String(typePath));
    // A required active option cannot be cleared.
    if (found == activeOptions.end() || found->second->getRequired())
        return false;
    activeOptions.erase(found);
    return true;
}

bool OptionManager::HasOption(juce::StringRef path) const
{
    Guard guard(lock);
    // Answers false until initialization has succeeded, even for a path the root holds.
    return rootOption && isInitialized && rootOption->GetOption(path) != nullptr;
}

std::vector<Option::Ptr> OptionManager::GetOptions(juce::StringRef path) const
{
    Guard guard(lock);
    const auto base = optionAt(path);
    return base ? base->getChildren() : std::vector<Option::Ptr> {};
}

Option::Ptr OptionManager::GetActiveOption(juce::StringRef text) const
{
    Guard guard(lock);
    for (const auto& [typePath, option] : activeOptions)
        if (typePath.containsIgnoreCase(text))
            return option;
    return nullptr;
}

std::vector<Option::Ptr> OptionManager::GetActiveOptions(juce::StringRef text) const
{
    Guard guard(lock);
    std::vector<Option::Ptr> result;
    for (const auto& [typePath, option] : activeOptions)
        if (typePath.contains(text))
            result.push_back(option);
    return result;
}

Option::Ptr OptionManager::GetOption(juce::StringRef path) const
{
    Guard guard(lock);
    return optionAt(path);
}

Option::Ptr OptionManager::GetOption(juce::StringRef path, const Option::Predicate& predicate, bool recursive) const
{
    Guard guard(lock);
    const auto base = optionAt(path);
    return base ? base->GetOption(predicate, recursive) : nullptr;
}

Option::Ptr OptionManager::GetOption(juce::StringRef path, const Option::ActivePredicate& predicate,
                                     bool recursive) const
{
    Guard guard(lock);
    const auto base = optionAt(path);
    return base ? base->GetOption(predicate, activeList(), recursive) : nullptr;
}

std::vector<Option::Ptr> OptionManager::GetOptions(juce::StringRef path, const Option::Predicate& predicate,
                                                   bool recursive) const
{
    Guard guard(lock);
    const auto base = optionAt(path);
    return base ? base->GetOptions(predicate, recursive) : std::vector<Option::Ptr> {};
}

std::vector<Option::Ptr> OptionManager::GetOptions(juce::StringRef path, const Option::ActivePredicate& predicate,
                                                   bool recursive) const
{
    Guard guard(lock);
    const auto base = optionAt(path);
    return base ? base->GetOptions(predicate, activeList(), recursive) : std::vector<Option::Ptr> {};
}

std::vector<Option::Ptr> OptionManager::GetAllActiveOptions() const
{
    Guard guard(lock);
    return activeList();
}

bool OptionManager::IsInitialized() const
{
    Guard guard(lock);
    return isInitialized;
}

Option::Ptr OptionManager::GetRootOption() const
{
    Guard guard(lock);
    return rootOption;
}

// Takes no lock itself; every caller in this file holds the manager's lock.
std::vector<Option::Ptr> OptionManager::activeList() const
{
    std::vector<Option::Ptr> list;
    list.reserve(activeOptions.size());
    for (const auto& entry : activeOptions)
        list.push_back(entry.second);
    return list;
}

Option::Ptr OptionManager::optionAt(juce::StringRef path) const
{
    // The path is relative to this root, so it does not start with the component name, unlike
    // catalogue paths.
    return rootOption ? rootOption->GetOption(path) : nullptr;
}

} // namespace velmora::data::options
