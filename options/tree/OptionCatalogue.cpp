#include "options/tree/OptionCatalogue.h"

#include <mutex>

namespace velmora::data::options {

OptionCatalogue& OptionCatalogue::Instance()
{
    // Never destroyed: managers of components that live in static objects may still resolve
    // paths while the process exits.
    static OptionCatalogue* const catalogue = new OptionCatalogue();
    return *catalogue;
}

OptionCatalogue::OptionCatalogue() : rootOption(std::make_shared<Option>("", "", false, "", false)) {}

Option::Ptr OptionCatalogue::GetOption(juce::StringRef path) const
{
    std::lock_guard<const Lock> guard(lock);
    const Option::Ptr root = rootOption;
    if (path.isEmpty())
        return root;
    return root->GetOption(path);
}

bool OptionCatalogue::LinkComponentRoot(Option::Ptr componentRoot)
{
    std::lock_guard<const Lock> guard(lock);
    return rootOption->AddOption(std::move(componentRoot));
}

} // namespace velmora::data::options
