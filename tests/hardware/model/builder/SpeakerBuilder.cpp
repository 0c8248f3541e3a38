/*
 * Builds loudspeakers, amplifiers, electro-acoustic data sets and amp-channel presets for tests,
 * plus a LinkModel that serves as the model lookup while it is alive. Each component function
 * starts from ComponentBuilder and then assigns fields through a SpeakerFields or AmpFields object
 * built from the result. orvelM and orvelN add fixed tables and ratings on top of amplifier.
 * LinkModel::create registers a provider that locks a weak pointer, so the lookup follows the
 * model's lifetime, and the destructor clears it. Speakers go under one lazily created cluster
 * node and amps into one lazily created rack, both children of root; the two lookup methods walk
 * root's descendants by uid.
 */
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include "hardware/model/FilterScope.h"
#include "tests/hardware/model/builder/ComponentBuilder.h"

#include <utility>

namespace velmora::testing {

std::shared_ptr<hardware::LoudspeakerImpl> speaker(const std::string& model, std::vector<std::string> supportedAmps)
{
    // Every loudspeaker made here has component type linearray, whatever model name is passed.
    auto result = ComponentBuilder(hardware::ComponentType::linearray, model).build<hardware::LoudspeakerImpl>();
    hardware::LoudspeakerImpl::SpeakerFields fields(*result);
    fields.supportedAmps = std::move(supportedAmps);
    return result;
}

// Each row becomes one AmpConfig keyed by its loudspeaker model name, with inputGain fixed at 1.0.
std::shared_ptr<hardware::AmpImpl> amplifier(const std::string& model, uint64_t channelCount, const std::vector<AmpRow>& rows)
{
    auto result = ComponentBuilder(hardware::ComponentType::amp, model).build<hardware::AmpImpl>();
    hardware::AmpImpl::AmpFields fields(*result);
    fields.channelCount = channelCount;
    hardware::AmpConfigMap table;
    table.max_load_factor(1.0f);
    for (const auto& row : rows) {
        auto config = std::make_shared<hardware::AmpConfig>();
        config->configurationName = row.configuration;
        config->inputGain = 1.0;
        config->loudspeakersPerAmp = row.perAmp;
        config->loudspeakerChannelsPerAmpChannel = row.channels;
        // emplace does not overwrite an existing key, so if two rows name the same loudspeaker,
        // only the first row's config is kept.
        table.emplace(row.loudspeaker, std::move(config));
    }
    fields.supportedLoudspeakers = std::move(table);
    return result;
}

std::shared_ptr<hardware::AmpImpl> orvelM()
{
    // c1 serves the rows with two loudspeakers per amp and b1 the rows with four; both have four
    // entries, while the passive rows use a single entry.
    const std::vector<uint64_t> c1{ 2, 2, 1, 1 };
    const std::vector<uint64_t> b1{ 4, 4, 2, 2 };
    auto amp = amplifier("Orvel-M", 4,
                         { { "Lumo-C1", "3 Way Active", 2, c1 },   { "Lumo-C2", "3 Way Active", 2, c1 },
                           { "Lumo-B1", "3 Way Active", 4, b1 },   { "Lumo-B2", "3 Way Active", 4, b1 },
                           { "Lumo-A1", "3 Way Active", 4, b1 },   { "Lumo-A2", "3 Way Active", 4, b1 },
                           { "Lumo-A3", "3 Way Active", 4, b1 },   { "Dara-A", "1 Way Passive", 8, { 2 } },
                           { "Dara-B", "2 Way Active", 2, { 1, 1, 1, 1 } }, { "Fenn-C", "1 Way Passive", 24, { 6 } },
                           { "Fenn-A", "1 Way Passive", 12, { 3 } }, { "Fenn-B", "1 Way Passive", 8, { 2 } },
                           { "Fenn-D", "1 Way Passive", 8, { 2 } },  { "Brask-S", "1 Way Passive", 4, { 1 } } });
    // Ratings are written after amplifier() returns, through a second AmpFields on the same
    // object.
    hardware::AmpImpl::AmpFields fields(*amp);
    fields.ratedVoltage = 220.0;
    fields.ratedPower = 4000.0;
    return amp;
}

std::shared_ptr<hardware::AmpImpl> orvelN()
{
    // Eight channels, and only the four Fenn models are listed, each as one-way passive.
    auto amp = amplifier("Orvel-N", 8,
                         { { "Fenn-C", "1 Way Passive", 16, { 4 } }, { "Fenn-A", "1 Way Passive", 8, { 2 } },
                           { "Fenn-B", "1 Way Passive", 8, { 2 } },  { "Fenn-D", "1 Way Passive", 8, { 2 } } });
    hardware::AmpImpl::AmpFields fields(*amp);
    fields.ratedVoltage = 160.0;
    fields.ratedPower = 1000.0;
    return amp;
}

// Every driver shares the single polar at index 0. Drivers get sequential indices and names D0,
// D1, ... in spec order, but each driver's transformer index is spec.index. So if specs arrive as
// indices 1 then 0, driver D0 points at transformer 1.
std::shared_ptr<acoustics::ElectroAcousticData> dataSet(const std::string& name, const std::vector<TransformerSpec>& specs)
{
    std::vector<std::shared_ptr<measurement::Polar>> polars{ std::make_shared<measurement::Polar>(0, 10.0 * 0.017453292519943295) };
    std::vector<std::shared_ptr<hardware::Transducer>> drivers;
    std::vector<std::shared_ptr<hardware::Transformer>> transformers;
    uint32_t driverIndex = 0;
    for (const auto& spec : specs) {
        transformers.push_back(std::make_shared<hardware::Transformer>(spec.name, spec.index, 70));
        auto d = std::make_shared<hardware::Transducer>();
        d->setName("D" + std::to_string(driverIndex));
        d->setIndex(driverIndex++);
        d->setPolarIndex(0);
        d->setTransformerIndex(static_cast<int32_t>(spec.index));
        d->setGain(spec.driverGain);
        d->setLocation(spec.driverAt);
        drivers.push_back(std::move(d));
    }
    return std::make_shared<acoustics::ElectroAcousticData>(name, polars, drivers, transformers);
}

std::shared_ptr<acoustics::UniversalFilter> channelPreset(uint32_t index, const std::string& type, const std::string& name,
                                                          double miv, bool isDefault)
{
    auto f = std::make_shared<acoustics::UniversalFilter>();
    f->setIndex(index);
    f->setScope(acoustics::FilterScope::AmpChannel);
    f->setType(type);
    f->setPreset(name);
    f->setMiv(miv);
    f->setIsDefault(isDefault);
    return f;
}

// Works on a copy of the whole filter map: operator[] creates the AmpChannel list if it is absent,
// the presets are appended after any already present, and the map is handed back through
// setUniversalFilters.
void addChannelPresets(acoustics::ElectroAcousticData& data, std::vector<std::shared_ptr<acoustics::UniversalFilter>> presets)
{
    acoustics::FilterMap map = data.universalFilters;
    auto& list = map[acoustics::FilterScope::AmpChannel];
    list.insert(list.end(), presets.begin(), presets.end());
    data.setUniversalFilters(std::move(map));
}

// SetB always receives the four presets LF, HF, MF and SUB. With pairing true it has only the
// transformers lf and HF, so the MF and SUB presets have no transformer, and its transformer 0 is
// spelled lf in lower case while SetA's is LF. With pairing false, the HF preset has no
// transformer.
std::shared_ptr<hardware::LoudspeakerImpl::DataSetMap> twoDataSets(bool pairing)
{
    auto a = dataSet("SetA", { { 0, "LF", { 0.1, 0, 0 } }, { 1, "HF", { 0.2, 0, 0 } } });
    std::shared_ptr<acoustics::ElectroAcousticData> b;
    if (pairing)
        b = dataSet("SetB", { { 0, "lf", { 0.3, 0, 0 } }, { 1, "HF", { 0.4, 0, 0 } } });
    else
        b = dataSet("SetB", { { 0, "LF", { 0.3, 0, 0 } }, { 1, "MF", { 0.4, 0, 0 } }, { 2, "SUB", { 0.5, 0, 0 } } });
    addChannelPresets(*a, { channelPreset(0, "LF", "Flat", 10.0, true), channelPreset(1, "HF", "Flat", 5.0, true) });
    addChannelPresets(*b, { channelPreset(0, "LF", "Flat", 20.0, true), channelPreset(1, "HF", "Flat", 8.0, true),
                            channelPreset(2, "MF", "Flat", 4.0, true), channelPreset(3, "SUB", "Flat", 30.0, true) });
    auto map = std::make_shared<hardware::LoudspeakerImpl::DataSetMap>();
    (*map)["SetA"] = a;
    (*map)["SetB"] = b;
    return map;
}

std::shared_ptr<LinkModel> LinkModel::create()
{
    // new is used because the constructor is private, which make_shared cannot reach.
    std::shared_ptr<LinkModel> model(new LinkModel());
    std::weak_ptr<LinkModel> weak = model;
    // The provider holds only a weak pointer, so it never keeps the model alive; after the last
    // owner goes, lock() yields null and the provider returns an empty lookup.
    setModelLookupProvider([weak] { return std::static_pointer_cast<IModelLookup>(weak.lock()); });
    return model;
}

LinkModel::~LinkModel()
{
    // Resets the provider to empty, whichever model installed it last.
    setModelLookupProvider({});
}

std::shared_ptr<hardware::Loudspeaker> LinkModel::GetLoudspeakerFromClusters(uint64_t uid) const
{
    // Searches all of root's descendants, not only the cluster node, and stops at the first uid
    // match; if that node is not a Loudspeaker, the cast gives null instead of continuing the
    // search.
    for (const auto& node : root->getDescendants<Node>())
        if (node->getUid() == uid)
            return std::dynamic_pointer_cast<hardware::Loudspeaker>(node);
    return nullptr;
}

std::shared_ptr<hardware::Amplifier> LinkModel::GetAmpFromRacks(uint64_t uid) const
{
    // Same walk as the loudspeaker lookup: a uid match that is not an Amplifier gives null.
    for (const auto& node : root->getDescendants<Node>())
        if (node->getUid() == uid)
            return std::dynamic_pointer_cast<hardware::Amplifier>(node);
    return nullptr;
}

std::shared_ptr<hardware::LoudspeakerImpl> LinkModel::addSpeaker(std::shared_ptr<hardware::LoudspeakerImpl> s)
{
    // The cluster node is created and attached to root once, on the first added speaker; later
    // speakers join the same node.
    if (!cluster) {
        cluster = std::make_shared<Node>();
        root->addChild(cluster);
    }
    cluster->addChild(s);
    return s;
}

std::shared_ptr<hardware::AmpRackImpl> LinkModel::rack()
{
    // Only one rack is ever created and attached to root; each later call returns it.
    if (!firstRack) {
        firstRack = std::make_shared<hardware::AmpRackImpl>();
        root->addChild(firstRack);
    }
    return firstRack;
}

std::shared_ptr<hardware::AmpImpl> LinkModel::addAmp(std::shared_ptr<hardware::AmpImpl> amp)
{
    // Going through rack() means an amp added before any explicit rack() call still creates and
    // attaches the rack.
    rack()->addAmp(amp);
    return amp;
}

} // namespace velmora::testing
