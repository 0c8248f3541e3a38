#pragma once

// Loudspeakers, amplifiers and racks for tests, filled as the hardware database fills them, and a
// small model (a model root with cluster nodes and amp racks) that answers the link lookups.
//
//   testing::LinkModel model;                       // installs itself as the model lookup
//   auto speaker = model.addSpeaker(testing::speaker("Lumo-C1", { "Orvel-M" }));
//   auto amp = model.addAmp(testing::orvelM());
//   speaker->setConnectedAmp(amp->getUid(), true);

#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRackImpl.h"
#include "hardware/model/ClusterSystemImpl.h"
#include "hardware/model/ElectroAcousticData.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/ModelLookup.h"
#include "hardware/model/Polar.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"
#include "hardware/model/UniversalFilter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// A loudspeaker of that model name that the listed amplifier models may drive.
std::shared_ptr<hardware::LoudspeakerImpl> speaker(const std::string& model, std::vector<std::string> supportedAmps = {});

// One row of an amplifier's table: loudspeaker model, configuration, loudspeakers per amplifier,
// loudspeaker channels per amplifier channel.
struct AmpRow
{
    std::string loudspeaker;
    std::string configuration;
    uint64_t perAmp = 0;
    std::vector<uint64_t> channels;
};

std::shared_ptr<hardware::AmpImpl> amplifier(const std::string& model, uint64_t channelCount, const std::vector<AmpRow>& rows);
// The two amplifier models the hardware database builds in: four channels, 14 loudspeaker
// models; eight channels, 4 models.
std::shared_ptr<hardware::AmpImpl> orvelM();
std::shared_ptr<hardware::AmpImpl> orvelN();

// A data set: transformers (index, name), each driving one driver at a location, and presets.
struct TransformerSpec
{
    uint32_t index = 0;
    std::string name;
    math::Vector3T<double> driverAt;
    double driverGain = 1.0;
};
std::shared_ptr<acoustics::ElectroAcousticData> dataSet(const std::string& name, const std::vector<TransformerSpec>& transformers);

// An amp-channel preset for the channel named type, with MIV and default flag.
std::shared_ptr<acoustics::UniversalFilter> channelPreset(uint32_t index, const std::string& type, const std::string& name,
                                                          double miv, bool isDefault = false);
// Adds the presets to the data set (amp-channel scope).
void addChannelPresets(acoustics::ElectroAcousticData& data, std::vector<std::shared_ptr<acoustics::UniversalFilter>> presets);

// Two data sets "SetA" and "SetB" of one model with transformers LF (0) and HF (1) and one
// preset "Flat" per channel in each (different objects per data set). With pairing false, SetB's
// transformer 1 is called "MF" and SetB has an extra transformer 2 "SUB".
std::shared_ptr<hardware::LoudspeakerImpl::DataSetMap> twoDataSets(bool pairing);

// A model root with cluster nodes and amp racks that answers the link lookups while it lives.
class LinkModel : public IModelLookup, public std::enable_shared_from_this<LinkModel>
{
public:
    static std::shared_ptr<LinkModel> create();
    ~LinkModel() override;

    std::shared_ptr<hardware::Loudspeaker> GetLoudspeakerFromClusters(uint64_t uid) const override;
    std::shared_ptr<hardware::Amplifier> GetAmpFromRacks(uint64_t uid) const override;

    // Puts the loudspeaker into the cluster node (created on first use) and returns it.
    std::shared_ptr<hardware::LoudspeakerImpl> addSpeaker(std::shared_ptr<hardware::LoudspeakerImpl> speaker);
    // Adds the amplifier to the first rack (created on first use) and returns it.
    std::shared_ptr<hardware::AmpImpl> addAmp(std::shared_ptr<hardware::AmpImpl> amp);
    std::shared_ptr<hardware::AmpRackImpl> rack();

    const std::shared_ptr<model::ClusterSystemImpl> root = std::make_shared<model::ClusterSystemImpl>();

private:
    LinkModel() = default;
    std::shared_ptr<Node> cluster;
    std::shared_ptr<hardware::AmpRackImpl> firstRack;
};

} // namespace velmora::testing
