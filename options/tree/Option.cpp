/*
 * Implements the option tree node: the constructor lower-cases the texts and derives the sibling
 * key, lookups walk down by key, and upward walks rebuild paths from the raw parent pointers. Each
 * option owns its children through shared pointers, while a child points back at its parent
 * without owning it, so the destructor detaches the children. Downward code holds a parent's lock
 * while it takes a child's; upward code releases each lock before it takes the parent's. Validity
 * is an OR over dependency sets, each an AND matched against the active options' full paths,
 * tested outside the option's lock.
 */
#include "options/tree/Option.h"

#include <mutex>

namespace velmora::data::options {

using Guard = std::lock_guard<const Lock>;

// The key is taken from the name as given, but KeyOf lower-cases it first, so "SpmFile" and
// "spmfile" get the same key as the stored lower-cased name.
Option::Option(const juce::String& optionName, const juce::String& type, bool isRequired,
               const juce::String& defaultName, bool hidden)
    : key(KeyOf(optionName)),
      name(optionName.toLowerCase()),
      datatype(type.toLowerCase()),
      required(isRequired),
      hideApi(hidden),
      defaultOptionName(defaultName.toLowerCase())
{
}

Option::~Option()
{
    // Children are shared pointers and may outlive this option; a raw parent pointer left in them
    // would dangle.
    parent = nullptr;
    for (auto& child : children) {
        if (!child)
            continue;
        Guard guard(child->lock);
        // Only a child that still points back at this option is detached.
        if (child->parent == this)
            child->parent = nullptr;
    }
}

int Option::KeyOf(const juce::String& text)
{
    return text.toLowerCase().hashCode();
}

const Option* Option::GetRoot() const
{
    const Option* current = this;
    // Each option's lock is released before its parent's is taken, which keeps the upward order
    // described on the class.
    for (;;) {
        const Option* up = nullptr;
        {
            Guard guard(current->lock);
            up = current->parent;
        }
        if (!up)
            return current;
        {
            Guard guard(up->lock);
            // Stops below a parent with an empty name, so for speaker/hardware/spmfile/a under the
            // unnamed root the walk ends at speaker.
            if (up->name.isEmpty())
                return current;
        }
        current = up;
    }
}

bool Option::GetPathSegments(juce::StringArray& out) const
{
    out.clear();
    const Option* up = nullptr;
    juce::String own;
    {
        Guard guard(lock);
        up = parent;
        own = name;
    }
    // The parent fills the array first (its own call clears it), so the segments come out
    // top-down; the unnamed root adds nothing.
    if (up)
        up->GetPathSegments(out);
    if (own.isNotEmpty())
        out.add(own);
    return !out.isEmpty();
}

juce::String Option::GetRelativePath(int skipFront, int skipBack) const
{
    juce::StringArray segments;
    if (!GetPathSegments(segments))
        return {};
    // The arguments are start and count: for speaker/hardware/spmfile/a with skipFront 1 and
    // skipBack 1, start 1 and count 4-1-1 = 2 give "hardware/spmfile".
    return segments.joinIntoString("/", skipFront, segments.size() - skipBack - skipFront).toLowerCase();
}

Option::Ptr Option::GetOption(juce::StringRef path) const
{
    if (path.isEmpty())
        return nullptr;
    juce::StringArray segments;
    // No quote characters are given, so "a//b" yields an empty middle token whose key is 0.
    segments.addTokens(path, "/", "");
    return GetOption(segments);
}

Option::Ptr Option::GetOption(juce::StringArray segments) const
{
    if (segments.isEmpty())
        return nullptr;
    // segments is a by-value copy, so removing the first segment leaves the caller's array
    // unchanged.
    const int wanted = KeyOf(segments[0]);
    segments.remove(0);
    Ptr match;
    {
        Guard guard(lock);
        for (const auto& child : children) {
            if (!child)
                continue;
            Guard childGuard(child->lock);
            if (child->key == wanted) {
                match = child;
                break;
            }
        }
    }
    // The recursion into the match runs after this option's lock has been released.
    if (!match || segments.isEmpty())
        return match;
    return match->GetOption(segments);
}

template <typename Test>
Option::Ptr Option::findFirst(const Test& test, bool recursive) const
{
    // The lock is held through the recursion, so every ancestor of the option under test stays
    // locked. The order is pre-order: a child is tested, then its descendants, before its next
    // sibling.
    Guard guard(lock);
    for (const auto& child : children) {
        if (!child)
            continue;
        if (test(child))
            return child;
        if (recursive)
            if (auto below = child->findFirst(test, true))
                return below;
    }
    return nullptr;
}

template <typename Test>
void Option::collect(const Test& test, bool recursive, std::vector<Ptr>& out) const
{
    Guard guard(lock);
    for (const auto& child : children) {
        if (!child)
            continue;
        // Descendants are pushed before their child, which gives post-order output.
        if (recursive)
            child->collect(test, true, out);
        if (test(child))
            out.push_back(child);
    }
}

Option::Ptr Option::GetOption(const Predicate& predicate, bool recursive) const
{
    return findFirst([&](const Ptr& option) { return predicate(option); }, recursive);
}

Option::Ptr Option::GetOption(const ActivePredicate& predicate, std::vector<Ptr> activeOptions, bool recursive) const
{
    return findFirst([&](const Ptr& option) { return predicate(option, activeOptions); }, recursive);
}

std::vector<Option::Ptr> Option::GetOptions(const Predicate& predicate, bool recursive) const
{
    std::vector<Ptr> out;
    collect([&](const Ptr& option) { return predicate(option); }, recursive, out);
    return out;
}

std::vector<Option::Ptr> Option::GetOptions(const ActivePredicate& predicate, std::vector<Ptr> activeOptions,
                                            bool recursive) const
{
    std::vector<Ptr> out;
    collect([&](const Ptr& option) { return predicate(option, activeOptions); }, recursive, out);
    return out;
}

bool Option::AddOption(Ptr child)
{
    // A null child or this option itself is refused before any lock is taken.
    if (!child || child.get() == this)
        return false;
    Guard guard(lock);
    int childKey = 0;
    juce::String childName;
    {
        // The child's key and name are read under its lock, which is released before the siblings'
        // locks are taken.
        Guard childGuard(child->lock);
        childKey = child->key;
        childName = child->name;
    }
    for (const auto& sibling : children) {
        if (!sibling)
            continue;
        Guard siblingGuard(sibling->lock);
        // A duplicate key refuses the link and leaves both options unchanged.
        if (sibling->key == childKey)
            return false;
    }
    // Not yet reachable by other threads: the flags are written without the child's lock.
    child->parent = this;
    // The flags are passed down only at link time; options already linked below the child keep
    // their own flags.
    child->hideApi = child->hideApi || hideApi;
    child->required = child->required || required;
    // A default name that is empty matches a child whose name is also empty.
    if (defaultOptionName.equalsIgnoreCase(childName)) {
        Guard childGuard(child->lock);
        child->isDefault = true;
    }
    children.push_back(std::move(child));
    return true;
}

bool Option::IsLeafOption(const Ptr& option)
{
    Guard guard(option->lock);
    return option->children.empty();
}

bool Option::IsValidLeafOption(const Ptr& option, const std::vector<Ptr>& activeOptions)
{
    {
        Guard guard(option->lock);
        if (!option->children.empty())
            return false;
    }
    // GetIsValid takes this option's lock itself, after the leaf test has released it.
    return option->GetIsValid(activeOptions);
}

bool Option::GetIsValid(std::vector<Ptr> activeOptions) const
{
    // The dependencies are copied and the lock released before other options' paths are read:
    // holding this lock while taking theirs could meet another thread testing them against this
    // one in the opposite order.
    Dependencies copy;
    {
        Guard guard(lock);
        if (dependencies.empty())
            return true;
        copy = dependencies;
    }
    std::vector<OptionPathSegments> active;
    active.reserve(activeOptions.size());
    for (const auto& option : activeOptions)
        if (option)
            active.push_back(OptionPathSegments::FromPath(option->GetRelativePath(0, 0)));
    const auto matches = [&](const DependencyElement& element) {
        for (const auto& segments : active)
            if (segments.component.equalsIgnoreCase(element.component) && segments.optionName.equalsIgnoreCase(element.name)
                && segments.typePath.equalsIgnoreCase(element.path))
                return true;
        return false;
    };
    bool valid = false;
    // With dependencies {[A,B],[C]}, the result is true when both A and B are active, or when C is
    // active.
    for (const auto& dependency : copy) {
        bool all = true;
        for (const auto& element : dependency.elements)
            all = all && matches(element);
        valid = valid || all;
    }
    return valid;
}

std::string Option::GetDependencyListString() const
{
    Dependencies copy;
    {
        Guard guard(lock);
        if (dependencies.empty())
            return {};
        copy = dependencies;
    }
    // Each dependency adds its own brackets, so two of them give "[[x/y],[z/w]]".
    std::string text = "[";
    bool first = true;
    for (const auto& dependency : copy) {
        if (!first)
            text += ",";
        first = false;
        text += dependency.ToString();
    }
    return text + "]";
}

bool Option::AddDependency(OptionDependency dependency)
{
    // An empty element list would make its AND true in GetIsValid, leaving the option valid
    // always.
    if (dependency.elements.empty())
        return false;
    Guard guard(lock);
    // Equality ignores letter case, so a dependency that differs only in case is refused with
    // false.
    return dependencies.insert(std::move(dependency)).second;
}

bool Option::HasDependencies() const
{
    Guard guard(lock);
    return !dependencies.empty();
}

// Each getter reads its field under the option's lock and returns a copy.
int Option::getKey() const
{
    Guard guard(lock);
    return key;
}

juce::String Option::getName() const
{
    Guard guard(lock);
    return name;
}

juce::String Option::getDatatype() const
{
    Guard guard(lock);
    return datatype;
}

juce::String Option::getDefaultOptionName() const
{
    Guard guard(lock);
    return defaultOptionName;
}

bool Option::getRequired() const
{
    Guard guard(lock);
    return required;
}

bool Option::getHideApi() const
{
    Guard guard(lock);
    return hideApi;
}

bool Option::getIsDefault() const
{
    Guard guard(lock);
    return isDefault;
}

// The parent pointer is not owning; it stays valid only while the parent is alive.
const Option* Option::getParent() const
{
    Guard guard(lock);
    return parent;
}

// The vector of shared pointers is returned by value, so callers can iterate it after the lock is
// released.
std::vector<Option::Ptr> Option::getChildren() const
{
    Guard guard(lock);
    return children;
}

std::size_t Option::getNumChildren() const
{
    Guard guard(lock);
    return children.size();
}

Option::Dependencies Option::getDependencies() const
{
    Guard guard(lock);
    return dependencies;
}

} // namespace velmora::data::options
