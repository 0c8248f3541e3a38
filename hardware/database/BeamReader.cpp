/*
 * Reads the beam section of a hardware archive into a loudspeaker. It takes the maximum beam
 * count, the sorted list of named algorithms, and one shelf EQ table per spread or spiral
 * algorithm, read from the archive entry its DataFile names. The table text is parsed as XML and
 * filled into the model type that algorithm needs.
 */
#include "hardware/database/HwcFileParser.h"
#include "hardware/database/ReadingHelpers.h"

#include "hardware/model/BeamAlgorithm.h"
#include "hardware/model/EQDataSpiral.h"
#include "hardware/model/EQDataSpread.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <algorithm>

namespace velmora {

namespace {

// The EQ table of a spread or spiral algorithm from the archive's entry; empty when the entry is
// absent, oversize, too deeply nested, not XML or not rooted in Root.
std::shared_ptr<acoustics::IShelfEQData> readEQTable(ZipFile& archive, const std::string& entryName,
                                                     acoustics::BeamSteer::BeamAlgorithm algorithm)
{
    std::string text;
    if (!hwc::readTextEntry(archive, entryName, text))
        return nullptr;
    const auto root = hwc::parseDocument(text);
    if (root == nullptr || !hwc::hasTag(root.get(), elemRoot))
        return nullptr;
    if (algorithm == acoustics::BeamSteer::BeamAlgorithm::SymmetricalSpreadSteer)
    {
        // A spread table is filled twice from the same root, once with each flag value.
        auto spread = std::make_shared<acoustics::EQDataSpread>();
        spread->fillData(root.get(), true);
        spread->fillData(root.get(), false);
        return spread;
    }
    auto spiral = std::make_shared<acoustics::EQSpiral>();
    spiral->fillData(root.get());
    return spiral;
}

} // namespace

void HwcFileParser::readBeams(ZipFile& archive, juce::XmlElement* root, juce::XmlElement* beams,
                              hardware::LoudspeakerImpl* loudspeaker)
{
    if (loudspeaker == nullptr)
        return;
    const std::int64_t maxBeams = leadingInteger(hwc::trim(hwc::childText(beams, "MaxBeams")));
    hardware::LoudspeakerImpl::SpeakerFields(*loudspeaker).maxBeamsAllowed = static_cast<std::uint32_t>(maxBeams);
    auto* algorithms = hwc::firstChild(beams, "Algorithms");
    if (algorithms == nullptr)
        return;

    std::vector<acoustics::BeamSteer::BeamAlgorithm> list;
    hardware::LoudspeakerImpl::ShelfEQMap tables;
    for (auto* element : hwc::childrenNamed(algorithms, "Algorithm"))
    {
        const auto algorithm = acoustics::BeamSteer::beamAlgorithmFromName(hwc::childText(element, elemName));
        if (algorithm)
            list.push_back(*algorithm);
        auto* eqData = hwc::firstChild(element, "EQData");
        auto* dataFile = hwc::firstChild(eqData, "DataFile");
        // Unknown algorithm names, asymmetrical steering and algorithms without a DataFile get no
        // table.
        if (dataFile == nullptr || !algorithm || *algorithm == acoustics::BeamSteer::BeamAlgorithm::AsymmetricalSteer)
            continue;
        // A null table from a failed read is still stored, so a later Algorithm of the same kind
        // cannot replace it.
        if (tables.count(*algorithm) != 0)
            continue; // the first table of an algorithm stays
        tables.emplace(*algorithm, readEQTable(archive, buildPath(root, eqData) + hwc::text(dataFile), *algorithm));
    }
    // Sorting orders the list but keeps any duplicate algorithms.
    std::sort(list.begin(), list.end());
    // The loudspeaker's fields are written once, after the loop, replacing any earlier table map
    // and algorithm list.
    hardware::LoudspeakerImpl::SpeakerFields fields(*loudspeaker);
    fields.shelfEQData = std::move(tables);
    fields.algorithmTypes = std::move(list);
}

} // namespace velmora
