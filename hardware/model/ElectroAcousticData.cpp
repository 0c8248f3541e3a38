/*
 * Builds one acoustic data set by cleaning and sorting its polar, transducer and transformer
 * lists, then linking each driver to the polar and transformer its indexes name. It also stores
 * the model's presets for lookup by scope, category, name and default flag. The helpers in the
 * anonymous namespace do the null removal, index sorting and index search that the constructor and
 * setUniversalFilters share.
 */
#include "hardware/model/ElectroAcousticData.h"

#include "core/EqualIgnoreCase.h"
#include "hardware/model/Polar.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"
#include "hardware/model/UniversalFilter.h"

#include <algorithm>
#include <utility>

namespace velmora::acoustics {

namespace {

template <typename T>
void dropNulls(std::vector<std::shared_ptr<T>>& list)
{
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

// Ascending by index as unsigned 32-bit numbers; equal indexes end in no particular order.
template <typename T, typename Index>
void sortByIndex(std::vector<std::shared_ptr<T>>& list, Index index)
{
    // std::sort is not stable, so entries with equal indexes may change places relative to the
    // input.
    std::sort(list.begin(), list.end(), [&index](const auto& a, const auto& b) { return index(*a) < index(*b); });
}

template <typename T, typename Index>
std::shared_ptr<T> firstWithIndex(const std::vector<std::shared_ptr<T>>& list, std::uint32_t wanted, Index index)
{
    // A linear search over the list; the first entry with the wanted index wins, and none gives
    // nullptr.
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return index(*e) == wanted; });
    return found == list.end() ? nullptr : *found;
}

// The filters of scope in stored order, a copy of the sequence.
std::vector<std::shared_ptr<UniversalFilter>> presetsOf(const FilterMap& map, FilterScope scope)
{
    const auto found = map.find(scope);
    // A scope with no entry gives an empty list rather than an error.
    return found == map.end() ? std::vector<std::shared_ptr<UniversalFilter>>{} : found->second;
}

} // namespace

ElectroAcousticData::ElectroAcousticData(const std::string& setName,
                                         std::vector<std::shared_ptr<measurement::Polar>> polarList,
                                         std::vector<std::shared_ptr<hardware::Transducer>> transducerList,
                                         std::vector<std::shared_ptr<hardware::Transformer>> transformerList)
{
    // The emptiness check runs before nulls are dropped, so lists holding only nulls pass it and
    // are stored empty.
    if (polarList.empty() || transducerList.empty() || transformerList.empty())
        return;
    dropNulls(polarList);
    dropNulls(transducerList);
    dropNulls(transformerList);

    const auto polarIndex = [](const measurement::Polar& p) { return p.getIndex(); };
    const auto transformerIndex = [](const hardware::Transformer& t) { return t.getIndex(); };
    sortByIndex(polarList, polarIndex);
    sortByIndex(transducerList, [](const hardware::Transducer& t) { return t.getIndex(); });
    sortByIndex(transformerList, transformerIndex);

    // A driver missing its polar or its transformer stays in transducers but is linked to neither.
    for (const auto& driver : transducerList)
    {
        const auto polar = firstWithIndex(polarList, static_cast<std::uint32_t>(driver->getPolarIndex()), polarIndex);
        const auto feed =
            firstWithIndex(transformerList, static_cast<std::uint32_t>(driver->getTransformerIndex()), transformerIndex);
        if (polar && feed)
        {
            driver->setPolar(polar);
            feed->addChild(driver);
        }
    }

    // The members are set only here, after linking, so the early return leaves every one of them
    // at its default.
    name = setName;
    polars = std::move(polarList);
    transformers = std::move(transformerList);
    transducers = std::move(transducerList);
}

ElectroAcousticData::~ElectroAcousticData() = default;

void ElectroAcousticData::setUniversalFilters(FilterMap filters)
{
    for (auto& [scope, presets] : filters)
    {
        dropNulls(presets);
        sortByIndex(presets, [](const UniversalFilter& f) { return f.getIndex(); });
    }
    universalFilters = std::move(filters);
}

std::vector<std::shared_ptr<UniversalFilter>> ElectroAcousticData::getEQPreset(FilterScope scope, std::string type,
                                                                               std::string presetName) const
{
    std::vector<std::shared_ptr<UniversalFilter>> found;
    // The copy returned by presetsOf lives until the loop ends. The null test still matters
    // because universalFilters is public and can be filled without going through
    // setUniversalFilters.
    for (const auto& filter : presetsOf(universalFilters, scope))
        if (filter && std::equalIgnoreCase(filter->getType(), type)
            && std::equalIgnoreCase(filter->getPreset(), presetName))
            found.push_back(filter);
    return found;
}

std::vector<std::shared_ptr<UniversalFilter>> ElectroAcousticData::getEQPresets(FilterScope scope, std::string type,
                                                                                bool defaultsOnly) const
{
    std::vector<std::shared_ptr<UniversalFilter>> found;
    for (const auto& filter : presetsOf(universalFilters, scope))
        if (filter && (type.empty() || std::equalIgnoreCase(filter->getType(), type))
            && (!defaultsOnly || filter->getIsDefault()))
            found.push_back(filter);
    return found;
}

} // namespace velmora::acoustics
