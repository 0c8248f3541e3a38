#pragma once

#include "core/ChangeBroadcaster.h"
#include "core/IChangeSubject.h"
#include "core/Lock.h"
#include "options/tree/Option.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace velmora::data::options {

struct StringHash
{
    std::size_t operator()(const juce::String& text) const { return std::hash<juce::String>()(text); }
};

// The options of one component: the root of its option tree and one active option per type path
// ("hardware/spmfile"). Activation here only records; the component applies an option and sends
// the change message, naming this manager as its source. Options are shared, never copied.
//
// Locks: the manager's lock for every operation's whole run; option locks and the catalogue's
// lock are taken after it, never before.
class OptionManager : public ChangeBroadcaster, public IChangeSubject
{
public:
    using ActiveOptions = std::unordered_map<juce::String, Option::Ptr, StringHash>;

    OptionManager() = default;
    // The same root, flag and active option objects; no listeners.
    OptionManager(const OptionManager& other);
    OptionManager& operator=(const OptionManager&) = delete;
    ~OptionManager() override = default;

    // Exchanges listeners, flag, root and active options of two different managers.
    friend void swap(OptionManager& a, OptionManager& b);

    // Once per component load: installs the root (unless initialised already) and records the
    // declared defaults, resolved in the catalogue, as active without applying them. Initialised
    // when at least one default was recorded.
    void SetRootOption(Option::Ptr root);
    // comp/group/type/default for every option that names a default, in the recursive collecting
    // order.
    juce::StringArray ListDefaultOptionPaths() const;
    // Refused for null, without a root, for an option of another component model or with unmet
    // dependencies. An active option of the same type and name stays as it is.
    bool SetActiveOption(Option::Ptr option);
    // The type path as given (exact); a required active option stays.
    bool ClearActiveOption(juce::StringRef typePath);
    // False while not initialised.
    bool HasOption(juce::StringRef path) const;
    // The children of the option at the path below the root.
    std::vector<Option::Ptr> GetOptions(juce::StringRef path) const;
    // First active option whose type path contains text ignoring case ("" matches the first).
    Option::Ptr GetActiveOption(juce::StringRef text) const;
    // Every active option whose type path contains text, case-sensitive ("" matches all).
    std::vector<Option::Ptr> GetActiveOptions(juce::StringRef text) const;

    // The option at the path below the root, not gated by the initialised flag; null without root.
    Option::Ptr GetOption(juce::StringRef path) const;
    Option::Ptr GetOption(juce::StringRef path, const Option::Predicate& predicate, bool recursive) const;
    Option::Ptr GetOption(juce::StringRef path, const Option::ActivePredicate& predicate, bool recursive) const;
    std::vector<Option::Ptr> GetOptions(juce::StringRef path, const Option::Predicate& predicate, bool recursive) const;
    std::vector<Option::Ptr> GetOptions(juce::StringRef path, const Option::ActivePredicate& predicate,
                                        bool recursive) const;
    // Every active option, in the map's order.
    std::vector<Option::Ptr> GetAllActiveOptions() const;

    bool IsInitialized() const;
    Option::Ptr GetRootOption() const;

    const Lock& getLock() const { return lock; }

private:
    // Caller holds the lock.
    std::vector<Option::Ptr> activeList() const;
    Option::Ptr optionAt(juce::StringRef path) const;

    Lock lock;
    bool isInitialized = false;
    Option::Ptr rootOption;
    ActiveOptions activeOptions;
};

} // namespace velmora::data::options
