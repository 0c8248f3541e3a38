#pragma once

#include "core/Lock.h"
#include "options/tree/OptionConstants.h"
#include "options/tree/OptionDependency.h"
#include "options/tree/OptionPath.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora::data::options {

// A node of the option tree: the unnamed root of the catalogue, a component root, a group, a type
// group or a typed leaf. Names, datatypes and default names are stored lower-cased; a child is
// known among its siblings by its key, the 32-bit hash of its lower-cased name, and paths compare
// keys, never the texts.
//
// Locks: every option has its own recursive lock. Downward operations hold the parent's lock while
// they take a child's; upward walks (GetRoot, GetPathSegments) release an option's lock before
// they take its parent's.
class Option
{
public:
    using Ptr = std::shared_ptr<Option>;
    using Predicate = std::function<bool(const Ptr&)>;
    using ActivePredicate = std::function<bool(const Ptr&, const std::vector<Ptr>&)>;
    using Dependencies = std::unordered_set<OptionDependency, OptionDependencyHash>;

    Option(const juce::String& name, const juce::String& datatype, bool required, const juce::String& defaultOptionName,
           bool hideApi);
    // Leaves every child that outlives this option without a parent.
    virtual ~Option();
    Option(const Option&) = delete;
    Option& operator=(const Option&) = delete;

    // The key of a name: juce::String::hashCode of its lower-cased form; 0 for the empty name.
    static int KeyOf(const juce::String& name);

    // The topmost named option above (or at) this one: the component root of a tree under the
    // unnamed root. Never the unnamed root itself.
    const Option* GetRoot() const;
    // The non-empty names from the top down to this option; true when there is at least one.
    bool GetPathSegments(juce::StringArray& out) const;
    // The segments without the first skipFront and the last skipBack, joined by "/", lower-cased.
    juce::String GetRelativePath(int skipFront, int skipBack) const;

    // The descendant at the relative path; null for an empty or unknown path. Empty segments
    // (a//b, a trailing /) look for a child with key 0.
    Ptr GetOption(juce::StringRef path) const;
    Ptr GetOption(juce::StringArray segments) const;
    // First match among the children, or depth first in pre-order among the descendants; this
    // option itself is never tested.
    Ptr GetOption(const Predicate& predicate, bool recursive) const;
    Ptr GetOption(const ActivePredicate& predicate, std::vector<Ptr> activeOptions, bool recursive) const;
    // Every match; recursive lists a child's matching descendants before the child itself.
    std::vector<Ptr> GetOptions(const Predicate& predicate, bool recursive) const;
    std::vector<Ptr> GetOptions(const ActivePredicate& predicate, std::vector<Ptr> activeOptions,
                                bool recursive) const;

    // Links a child: refused for null and for a key a sibling has. The child takes this option's
    // required and hideApi flags (ORed into its own) and is marked default when its name is this
    // option's default name (ignoring case; two empty texts are equal).
    bool AddOption(Ptr child);

    static bool IsLeafOption(const Ptr& option);
    // No children and GetIsValid over the active options.
    static bool IsValidLeafOption(const Ptr& option, const std::vector<Ptr>& activeOptions);

    // OR of the dependencies, each an AND of its elements matched against the active options'
    // full paths; valid without dependencies.
    bool GetIsValid(std::vector<Ptr> activeOptions) const;
    // "[[a/b/c,...],[...]]"; empty text without dependencies.
    std::string GetDependencyListString() const;
    // Adds the dependency unless an equal one is held; an empty one is not added.
    bool AddDependency(OptionDependency dependency);
    bool HasDependencies() const;

    int getKey() const;
    juce::String getName() const;
    juce::String getDatatype() const;
    juce::String getDefaultOptionName() const;
    bool getRequired() const;
    bool getHideApi() const;
    bool getIsDefault() const;
    const Option* getParent() const;
    std::vector<Ptr> getChildren() const;
    std::size_t getNumChildren() const;
    Dependencies getDependencies() const;

    const Lock& getLock() const { return lock; }

protected:
    Lock lock;

private:
    template <typename Test>
    Ptr findFirst(const Test& test, bool recursive) const;
    template <typename Test>
    void collect(const Test& test, bool recursive, std::vector<Ptr>& out) const;

    int key;
    juce::String name;
    juce::String datatype;
    bool required;
    bool hideApi;
    juce::String defaultOptionName;
    bool isDefault = false;
    Option* parent = nullptr;
    std::vector<Ptr> children;
    Dependencies dependencies;
};

} // namespace velmora::data::options
