#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::data::options {

// One required option: the component it belongs to, its type path below the component
// ("hardware/spmfile") and its name. isActive is kept but compared, hashed and tested nowhere.
struct DependencyElement
{
    juce::String component;
    juce::String path;
    juce::String name;
    bool isActive = true;

    // path/name, lower-cased (the component is not part of it).
    juce::String GetOptionPath() const;
};

// Options that must all be active together (AND). An option holds a set of these (OR).
class OptionDependency
{
public:
    OptionDependency() = default;
    explicit OptionDependency(std::vector<DependencyElement> list) : elements(std::move(list)) {}

    // "[path/name,path/name]"; empty text without elements.
    std::string ToString() const;

    // Same count and, position by position, component, path and name equal ignoring case.
    bool operator==(const OptionDependency& other) const;
    bool operator!=(const OptionDependency& other) const { return !(*this == other); }

    std::vector<DependencyElement> elements;
};

struct OptionDependencyHash
{
    std::size_t operator()(const OptionDependency& dependency) const;
};

// A full option path split for the validity test: first segment, the segments between the first
// and the last joined by "/", last segment.
struct OptionPathSegments
{
    juce::String component;
    juce::String typePath;
    juce::String optionName;

    static OptionPathSegments FromPath(const juce::String& fullPath);
};

} // namespace velmora::data::options
